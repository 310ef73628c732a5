# cmake -DXML=<interface.xml> -DOUTPUT=<header> -DNAMESPACE=<name> -P ContractMethods.cmake
# Writes a header with one ContractMethod constant per method of the interface:
# its name and the D-Bus signatures of its arguments and of its reply, in the
# order of the file. Code that calls through these constants cannot name a
# method the interface lacks, and a call's argument types are checked against
# the signature when it compiles (contract/contractmethod.h).
cmake_minimum_required(VERSION 3.25)
file(READ "${XML}" text)
set(body "")
set(all "")
set(rest "${text}")
set(count 0)
while(TRUE)
    string(FIND "${rest}" "<method " begin)
    if(begin LESS 0)
        break()
    endif()
    string(SUBSTRING "${rest}" ${begin} -1 rest)
    string(FIND "${rest}" "</method>" end)
    string(FIND "${rest}" "/>" selfclosing)
    string(FIND "${rest}" ">" firstclose)
    math(EXPR beforeclose "${firstclose} - 1")
    string(SUBSTRING "${rest}" ${beforeclose} 2 closing)
    if(closing STREQUAL "/>")
        math(EXPR length "${firstclose} + 1")
    elseif(end LESS 0)
        message(FATAL_ERROR "${XML}: a method element is not closed")
    else()
        math(EXPR length "${end} + 9")
    endif()
    string(SUBSTRING "${rest}" 0 ${length} element)
    string(SUBSTRING "${rest}" ${length} -1 rest)
    if(NOT element MATCHES "^<method name=\"([A-Za-z0-9_]+)\"")
        message(FATAL_ERROR "${XML}: a method without a name")
    endif()
    set(name "${CMAKE_MATCH_1}")
    set(in "")
    set(out "")
    string(REGEX MATCHALL "<arg [^>]*>" args "${element}")
    foreach(arg IN LISTS args)
        if(NOT arg MATCHES "type=\"([^\"]+)\"")
            message(FATAL_ERROR "${XML}: an argument of ${name} has no type")
        endif()
        set(type "${CMAKE_MATCH_1}")
        if(arg MATCHES "direction=\"out\"")
            string(APPEND out "${type}")
        else()
            string(APPEND in "${type}")
        endif()
    endforeach()
    string(APPEND body "inline constexpr ContractMethod ${name}{\"${name}\", \"${in}\", \"${out}\"};\n")
    string(APPEND all "    &${name},\n")
    math(EXPR count "${count} + 1")
endwhile()
if(count EQUAL 0)
    message(FATAL_ERROR "${XML} has no method")
endif()
get_filename_component(source "${XML}" NAME)
set(header "// Generated from ${source} by cmake/ContractMethods.cmake; do not edit.
#pragma once

#include \"contract/contractmethod.h\"

namespace ${NAMESPACE} {
${body}
// Every method, in the order of the file.
inline constexpr const ContractMethod* Methods[] = {
${all}};
} // namespace ${NAMESPACE}
")
# Rewritten only when it changes, so that its includers are not rebuilt for nothing.
if(EXISTS "${OUTPUT}")
    file(READ "${OUTPUT}" old)
    if(old STREQUAL header)
        return()
    endif()
endif()
file(WRITE "${OUTPUT}" "${header}")
