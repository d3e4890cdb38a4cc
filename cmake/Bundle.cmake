# The build tree holds the same bundle layout as a shipped product, so the
# programs find each other and their resources the same way everywhere.
set(OMBRIX_APP_DIR "${CMAKE_BINARY_DIR}/Ombrix.app")
set(OMBRIX_FRONTEND_MACOS_DIR "${OMBRIX_APP_DIR}/Contents/MacOS")
set(OMBRIX_BACKEND_APP_DIR "${OMBRIX_APP_DIR}/Contents/Resources/Ombrix4Mac.app")
set(OMBRIX_BACKEND_MACOS_DIR "${OMBRIX_BACKEND_APP_DIR}/Contents/MacOS")
set(OMBRIX_BACKEND_RESOURCES_DIR "${OMBRIX_BACKEND_APP_DIR}/Contents/Resources")
set(OMBRIX_BACKEND_HELPERS_DIR "${OMBRIX_BACKEND_APP_DIR}/Contents/Helpers")

file(MAKE_DIRECTORY ${OMBRIX_FRONTEND_MACOS_DIR} ${OMBRIX_BACKEND_MACOS_DIR}
     ${OMBRIX_BACKEND_RESOURCES_DIR} ${OMBRIX_BACKEND_HELPERS_DIR})

# Puts an executable into a folder of the bundle.
function(ombrix_bundle_executable target dir)
    set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${dir}")
endfunction()

# The bundles' Info.plist files.
configure_file(${CMAKE_SOURCE_DIR}/cmake/Ombrix-Info.plist.in ${OMBRIX_APP_DIR}/Contents/Info.plist @ONLY)
configure_file(${CMAKE_SOURCE_DIR}/cmake/Ombrix4Mac-Info.plist.in ${OMBRIX_BACKEND_APP_DIR}/Contents/Info.plist @ONLY)
