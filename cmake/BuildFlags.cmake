# Compiler settings every target of the project links (PRIVATE) through one
# interface target, so that nothing is set for the whole directory tree.
add_library(ombrix_build_flags INTERFACE)
target_compile_options(ombrix_build_flags INTERFACE -Wall -Wextra $<$<BOOL:${OMBRIX_WERROR}>:-Werror>)
if(OMBRIX_SANITIZE)
    target_compile_options(ombrix_build_flags INTERFACE
        -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
    target_link_options(ombrix_build_flags INTERFACE -fsanitize=address,undefined)
endif()
if(OMBRIX_FUZZ)
    # Coverage for libFuzzer in every library the targets link, and the
    # sanitizers that turn a quiet fault into a finding.
    target_compile_options(ombrix_build_flags INTERFACE
        -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
        -fno-omit-frame-pointer)
    target_link_options(ombrix_build_flags INTERFACE -fsanitize=address,undefined)
endif()

# A switch that is ON, OFF, or AUTO (on in Debug builds), as a generator
# expression that gives 1 or 0 for the configuration being built.
function(ombrix_switch_genex switch out_var)
    if("${${switch}}" STREQUAL "AUTO")
        set(${out_var} "$<CONFIG:Debug>" PARENT_SCOPE)
    elseif(${switch})
        set(${out_var} "1" PARENT_SCOPE)
    else()
        set(${out_var} "0" PARENT_SCOPE)
    endif()
endfunction()

# ombrix_library(<name> <sources...>)
# A static library of one layer: its public headers in include/<prefix>/ are
# its only include root (a layer reaches another only by linking it), and
# they are part of the target so that moc sees their classes.
function(ombrix_library name)
    file(GLOB_RECURSE _headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/include/*.h)
    add_library(${name} STATIC ${ARGN} ${_headers})
    target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include)
    target_link_libraries(${name} PRIVATE ombrix_build_flags)
endfunction()
