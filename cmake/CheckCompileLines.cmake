# cmake -DCOMPILE_COMMANDS=<compile_commands.json> -DTARGET=<target>
#       -DFORBIDDEN=<regex> -P CheckCompileLines.cmake
# Fails when a compile line of TARGET's own sources matches FORBIDDEN, or when
# TARGET has no compile line at all (so that a renamed target cannot pass).
file(READ "${COMPILE_COMMANDS}" json)
string(JSON count LENGTH "${json}")
set(checked 0)
math(EXPR last "${count} - 1")
foreach(i RANGE ${last})
    string(JSON command GET "${json}" ${i} command)
    if(NOT command MATCHES "CMakeFiles/${TARGET}\\.dir/")
        continue()
    endif()
    math(EXPR checked "${checked} + 1")
    string(JSON file GET "${json}" ${i} file)
    if(command MATCHES "${FORBIDDEN}")
        message(FATAL_ERROR "${file} of ${TARGET} is compiled with '${CMAKE_MATCH_0}':\n${command}")
    endif()
endforeach()
if(checked EQUAL 0)
    message(FATAL_ERROR "no compile line of ${TARGET} in ${COMPILE_COMMANDS}")
endif()
message(STATUS "${checked} compile lines of ${TARGET}, none with ${FORBIDDEN}")
