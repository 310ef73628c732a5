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

# qelt_include_root(target folder): the target's include root, a folder of the
# build tree that holds src/<folder> alone, under its own name. A library thus
# sees its own headers and those of the libraries it links, and no other: a
# header of a layer above it (or beside it) is not found, and the include
# line fails to compile. Includes name their layer: "core/app/apierror.h".
function(qelt_include_root target folder)
    set(root ${PROJECT_BINARY_DIR}/include/${target})
    get_filename_component(parent ${root}/${folder} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/src/${folder} ${root}/${folder} SYMBOLIC)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "INTERFACE_LIBRARY")
        target_include_directories(${target} INTERFACE ${root})
    else()
        target_include_directories(${target} PUBLIC ${root})
    endif()
endfunction()
