# Warning flags (errors, unless QELT_WARNINGS_AS_ERRORS is off) and, with
# QELT_SANITIZE, the sanitizers, per target. Packages turn the errors off, so
# that a packager's newer compiler does not fail the build on a new warning.
option(QELT_WARNINGS_AS_ERRORS "Treat compiler warnings as errors" ON)

function(qelt_configure_target target)
    target_compile_options(${target} PRIVATE
        -Wall -Wextra -Wpedantic -Wnon-virtual-dtor -Woverloaded-virtual -Wcast-qual)
    if(QELT_WARNINGS_AS_ERRORS)
        target_compile_options(${target} PRIVATE -Werror)
    endif()
    if(QELT_SANITIZE)
        target_compile_options(${target} PRIVATE
            -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
        target_link_options(${target} PRIVATE -fsanitize=address,undefined)
    endif()
endfunction()
