# Installing lays out the same bundle under the prefix as the build tree
# holds: Ombrix.app with the back end's bundle inside it, so that the
# programs find each other and their resources from where they run. On macOS
# the bundle stands at the top of the prefix (/Applications/Ombrix.app); on a
# Linux desktop it goes into <prefix>/lib/ombrix, with the command
# <prefix>/bin/ombrix, a desktop entry and the app icon in the hicolor theme.
include(GNUInstallDirs)
if(APPLE)
    set(_bundle_dir_default .)
else()
    set(_bundle_dir_default lib/ombrix)
endif()
set(OMBRIX_INSTALL_BUNDLE_DIR ${_bundle_dir_default} CACHE STRING
    "Folder under the install prefix that holds Ombrix.app")
if(IS_ABSOLUTE "${OMBRIX_INSTALL_BUNDLE_DIR}")
    message(FATAL_ERROR "OMBRIX_INSTALL_BUNDLE_DIR is a folder under the prefix, not an absolute path")
endif()

set(_app ${OMBRIX_INSTALL_BUNDLE_DIR}/Ombrix.app)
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
if(APPLE)
    return()
endif()
install(TARGETS diskutil sips iconutil open hdiutil
        RUNTIME DESTINATION ${_backend}/Contents/Helpers)

# The command. A launcher, not a link: the kernel names a process after the
# file it was started from, and a running front end is found (for --show, or
# a second start) by its name "Ombrix". It finds the bundle relative to
# itself, so that the prefix can be moved or staged with DESTDIR.
file(RELATIVE_PATH _bundle_from_bin /prefix/${CMAKE_INSTALL_BINDIR} /prefix/${_app})
set(OMBRIX_LAUNCHER_BUNDLE "${_bundle_from_bin}")
configure_file(${CMAKE_SOURCE_DIR}/cmake/ombrix-launcher.in ${CMAKE_BINARY_DIR}/desktop/ombrix @ONLY)
install(PROGRAMS ${CMAKE_BINARY_DIR}/desktop/ombrix DESTINATION ${CMAKE_INSTALL_BINDIR})

# The desktop entry names the command by its absolute path, which is known
# only when installing (cmake --install --prefix chooses it then).
install(CODE "
set(OMBRIX_DESKTOP_TEMPLATE [[${CMAKE_SOURCE_DIR}/cmake/Ombrix.desktop.in]])
set(OMBRIX_ICON_NAME [[${OMBRIX_ICON_NAME}]])
set(OMBRIX_INSTALL_BINDIR [[${CMAKE_INSTALL_BINDIR}]])
set(OMBRIX_INSTALL_DATADIR [[${CMAKE_INSTALL_DATADIR}]])
")
install(SCRIPT ${CMAKE_SOURCE_DIR}/cmake/InstallDesktopEntry.cmake)
install(DIRECTORY ${OMBRIX_HICOLOR_DIR} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)
