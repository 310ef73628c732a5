# Runs PROGRAM with --help and --version with no display at all (DISPLAY,
# WAYLAND_DISPLAY and QT_QPA_PLATFORM unset) and checks that each prints its
# text and exits 0 without opening a window; with BAD_OPTION_EXIT given, an
# unknown option must end with that code (offscreen).
#   cmake -DPROGRAM=... -DNAME=... -DVERSION=... [-DBAD_OPTION_EXIT=N] -P info_options.cmake
set(no_display ${CMAKE_COMMAND} -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY --unset=QT_QPA_PLATFORM)

function(run_program expected_code out_var)
    execute_process(COMMAND ${no_display} ${PROGRAM} ${ARGN}
        RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 30)
    if(NOT code STREQUAL expected_code)
        message(FATAL_ERROR "${NAME} ${ARGN}: exit ${code}, expected ${expected_code}\nstdout: ${out}\nstderr: ${err}")
    endif()
    set(${out_var} "${out}" PARENT_SCOPE)
endfunction()

run_program(0 out --version)
if(NOT out STREQUAL "${NAME} ${VERSION}\n")
    message(FATAL_ERROR "${NAME} --version printed [${out}], expected [${NAME} ${VERSION}]")
endif()

foreach(option --help -h)
    run_program(0 out ${option})
    foreach(expected "Usage: " "--help" "--version")
        string(FIND "${out}" "${expected}" at)
        if(at EQUAL -1)
            message(FATAL_ERROR "${NAME} ${option}: \"${expected}\" missing in:\n${out}")
        endif()
    endforeach()
endforeach()

# The first of the two wins, and other arguments do not stop them.
run_program(0 out ignored --version --help)
if(NOT out STREQUAL "${NAME} ${VERSION}\n")
    message(FATAL_ERROR "${NAME} ignored --version --help printed [${out}]")
endif()

# A bad option is refused without a display, and where a window could be made.
if(DEFINED BAD_OPTION_EXIT)
    run_program(${BAD_OPTION_EXIT} out --no-such-option)
    set(no_display ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen)
    run_program(${BAD_OPTION_EXIT} out --no-such-option)
endif()
