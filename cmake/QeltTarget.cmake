# Warning flags (errors, unless QELT_WARNINGS_AS_ERRORS is off) and, with
# QELT_SANITIZE, the sanitizers, per target. Packages turn the errors off, so
# that a packager's newer compiler does not fail the build on a new warning.
option(QELT_WARNINGS_AS_ERRORS "Treat compiler warnings as errors" ON)

function(qelt_configure_target target)
    target_compile_options(${target} PRIVATE
        -Wall -Wextra -Wpedantic -Wnon-virtual-dtor -Woverloaded-virtual -Wcast-qual
        -Wshadow -Wold-style-cast)
    if(QELT_WARNINGS_AS_ERRORS)
        target_compile_options(${target} PRIVATE -Werror)
    endif()
    if(QELT_SANITIZE)
        target_compile_options(${target} PRIVATE
            -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
        target_link_options(${target} PRIVATE -fsanitize=address,undefined)
    endif()
endfunction()

# Fails the configure step when `target` links any of the forbidden targets,
# directly or through the libraries it links (imported ones included).
function(qelt_check_links target)
    set(pending ${target})
    set(seen)
    while(pending)
        list(POP_FRONT pending current)
        if(current IN_LIST seen OR NOT TARGET ${current})
            continue()
        endif()
        list(APPEND seen ${current})
        set(linked)
        get_target_property(type ${current} TYPE)
        if(NOT type STREQUAL "INTERFACE_LIBRARY")
            get_target_property(direct ${current} LINK_LIBRARIES)
            if(direct)
                list(APPEND linked ${direct})
            endif()
        endif()
        get_target_property(interface ${current} INTERFACE_LINK_LIBRARIES)
        if(interface)
            list(APPEND linked ${interface})
        endif()
        foreach(item IN LISTS linked)
            # Names inside generator expressions ($<LINK_ONLY:x>, conditions)
            # count as linked: the check cannot tell which way they go.
            string(REGEX MATCHALL "[A-Za-z0-9_.+-]+(::[A-Za-z0-9_.+-]+)*" names "${item}")
            foreach(name IN LISTS names)
                if(name IN_LIST ARGN)
                    message(FATAL_ERROR "${target} must not link ${name} (it comes through ${current})")
                endif()
                list(APPEND pending ${name})
            endforeach()
        endforeach()
    endwhile()
endfunction()

# The same check, run once every directory has been read, so that a link
# added anywhere later is seen too.
function(qelt_forbid_links target)
    cmake_language(EVAL CODE
        "cmake_language(DEFER DIRECTORY [[${PROJECT_SOURCE_DIR}]] CALL qelt_check_links [[${target}]] ${ARGN})")
endfunction()
