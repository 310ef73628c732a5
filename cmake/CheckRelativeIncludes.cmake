# cmake -DSOURCE_DIR=<dir> -P CheckRelativeIncludes.cmake
# Fails when a source below SOURCE_DIR includes a file through "..": such an
# include reaches a folder that the source's include roots do not hold.
file(GLOB_RECURSE sources "${SOURCE_DIR}/*.cpp" "${SOURCE_DIR}/*.h" "${SOURCE_DIR}/*.h.in")
set(found)
foreach(source IN LISTS sources)
    file(STRINGS "${source}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<][^\">]*\\.\\./")
    foreach(line IN LISTS lines)
        list(APPEND found "${source}: ${line}")
    endforeach()
endforeach()
list(LENGTH sources count)
if(found)
    list(JOIN found "\n" text)
    message(FATAL_ERROR "includes that climb out of their folder:\n${text}")
endif()
message(STATUS "${count} sources, no include climbs out of its folder")
