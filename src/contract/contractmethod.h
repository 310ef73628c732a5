#pragma once

#include <array>
#include <cstdint>
#include <string_view>

class QString;

// A method of a D-Bus interface as its XML file gives it: the name, and the
// signatures of its arguments and of its reply. The constants of each
// interface are generated from its file (cmake/ContractMethods.cmake), so a
// caller that names them cannot name a method the interface lacks.
struct ContractMethod
{
    const char* name;
    const char* arguments;
    const char* reply;
};

// The D-Bus type code of each C++ type that a call of the contract carries.
template <typename T> struct DbusTypeCode;
template <> struct DbusTypeCode<QString>
{
    static constexpr char Code = 's';
};
template <> struct DbusTypeCode<std::int32_t>
{
    static constexpr char Code = 'i';
};
template <> struct DbusTypeCode<bool>
{
    static constexpr char Code = 'b';
};

// Whether a call with arguments of these C++ types matches the method's
// argument signature, type for type.
template <const ContractMethod& Method, typename... Args> constexpr bool takesArguments()
{
    constexpr std::array<char, sizeof...(Args)> given{DbusTypeCode<Args>::Code...};
    return std::string_view(given.data(), given.size()) == std::string_view(Method.arguments);
}

template <const ContractMethod& Method> constexpr bool repliesWith(std::string_view signature)
{
    return std::string_view(Method.reply) == signature;
}
