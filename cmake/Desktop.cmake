# What a Linux desktop needs to show Ombrix beside its other applications:
# the app icon in the hicolor theme, rendered from the same artwork as the
# bundle's icon, at the sizes desktops ask for. Installed by Install.cmake.
set(OMBRIX_ICON_NAME "${OMBRIX_FRONTEND_BUNDLE_ID}")
set(OMBRIX_ICON_SIZES 16 22 24 32 48 64 128 256 512)
set(OMBRIX_ICON_SOURCE "${CMAKE_SOURCE_DIR}/backend/resources/img/icon.svg")
set(OMBRIX_HICOLOR_DIR "${CMAKE_BINARY_DIR}/desktop/icons/hicolor")

set(_icons)
foreach(_size IN LISTS OMBRIX_ICON_SIZES)
    set(_png "${OMBRIX_HICOLOR_DIR}/${_size}x${_size}/apps/${OMBRIX_ICON_NAME}.png")
    add_custom_command(
        OUTPUT ${_png}
        COMMAND ${CMAKE_COMMAND} -E make_directory "${OMBRIX_HICOLOR_DIR}/${_size}x${_size}/apps"
        COMMAND svg2png ${OMBRIX_ICON_SOURCE} ${_png} ${_size} ${_size}
        DEPENDS ${OMBRIX_ICON_SOURCE} svg2png
        COMMENT "Desktop icon ${_size}x${_size}"
        VERBATIM)
    list(APPEND _icons ${_png})
endforeach()
set(_svg "${OMBRIX_HICOLOR_DIR}/scalable/apps/${OMBRIX_ICON_NAME}.svg")
add_custom_command(
    OUTPUT ${_svg}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${OMBRIX_ICON_SOURCE} ${_svg}
    DEPENDS ${OMBRIX_ICON_SOURCE}
    COMMENT "Desktop icon, scalable"
    VERBATIM)
add_custom_target(ombrix_desktop_icons ALL DEPENDS ${_icons} ${_svg})
