# Installing lays out the same bundle under the prefix as the build tree
# holds: <prefix>/Ombrix.app with the back end's bundle inside it.
set(_app Ombrix.app)
set(_backend ${_app}/Contents/Resources/Ombrix4Mac.app)

install(TARGETS Ombrix RUNTIME DESTINATION ${_app}/Contents/MacOS)
install(FILES ${OMBRIX_APP_DIR}/Contents/Info.plist DESTINATION ${_app}/Contents)
install(DIRECTORY ${OMBRIX_APP_DIR}/Contents/Resources/Assets ${OMBRIX_APP_DIR}/Contents/Resources/locales
        DESTINATION ${_app}/Contents/Resources)

install(TARGETS ombrixsrv RUNTIME DESTINATION ${_backend}/Contents/MacOS)
install(FILES ${OMBRIX_BACKEND_APP_DIR}/Contents/Info.plist DESTINATION ${_backend}/Contents)
install(DIRECTORY ${OMBRIX_BACKEND_RESOURCES_DIR}/ DESTINATION ${_backend}/Contents/Resources)
# The updater helper, with its own catalogues: it runs from a copy.
set(_updater ${_backend}/Contents/Helpers/OmbrixUpdater.app)
install(TARGETS OmbrixUpdater RUNTIME DESTINATION ${_updater}/Contents/MacOS)
install(FILES ${OMBRIX_BACKEND_HELPERS_DIR}/OmbrixUpdater.app/Contents/Info.plist
        DESTINATION ${_updater}/Contents)
install(DIRECTORY ${OMBRIX_BACKEND_HELPERS_DIR}/OmbrixUpdater.app/Contents/Resources/locales
        DESTINATION ${_updater}/Contents/Resources)
if(NOT APPLE)
    install(TARGETS diskutil sips iconutil open hdiutil
            RUNTIME DESTINATION ${_backend}/Contents/Helpers)
endif()
