# Run by cmake --install: writes Ombrix.desktop into
# <prefix>/share/applications with the installed command's absolute path.
# Set before it runs: OMBRIX_DESKTOP_TEMPLATE, OMBRIX_ICON_NAME,
# OMBRIX_INSTALL_BINDIR, OMBRIX_INSTALL_DATADIR.

# A prefix given as a relative path is taken from where cmake --install runs.
get_filename_component(_prefix "${CMAKE_INSTALL_PREFIX}" ABSOLUTE)
set(_command "${_prefix}/${OMBRIX_INSTALL_BINDIR}/ombrix")

# A value of type string as the file holds it: a backslash doubled.
function(_ombrix_string_value text out_var)
    string(REPLACE "\\" "\\\\" text "${text}")
    set(${out_var} "${text}" PARENT_SCOPE)
endfunction()

# The program of an Exec key: plain when it holds nothing reserved, else
# between double quotes where '"', '`', '$' and '\' take a backslash. A '%'
# would start a field code, and GLib looks for the program before it turns
# "%%" into "%": a prefix with one is refused, as is a line break.
if(_command MATCHES "[%\n\r]")
    message(FATAL_ERROR "The install prefix '${_prefix}' cannot be named in a "
                        "desktop entry (it holds a '%' or a line break)")
endif()
if(_command MATCHES "^[A-Za-z0-9_./+-]+$")
    set(_exec "${_command}")
else()
    string(REGEX REPLACE "([\"`$\\\\])" "\\\\\\1" _exec "${_command}")
    set(_exec "\"${_exec}\"")
endif()
_ombrix_string_value("${_exec}" OMBRIX_EXEC)
_ombrix_string_value("${_command}" OMBRIX_TRY_EXEC)

set(_dir "${_prefix}/${OMBRIX_INSTALL_DATADIR}/applications")
set(_entry "$ENV{DESTDIR}${_dir}/Ombrix.desktop")
message(STATUS "Installing: ${_entry}")
configure_file("${OMBRIX_DESKTOP_TEMPLATE}" "${_entry}" @ONLY)
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${_dir}/Ombrix.desktop")
