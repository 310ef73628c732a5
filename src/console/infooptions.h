#pragma once

#include <optional>

// The console takes no arguments and ignores any, except the two that only
// print something: --help (-h) and --version. They are answered before any
// window or display is touched. Returns the exit code when one of them was
// given (the first one wins), else nothing.
std::optional<int> answerInfoOption(int argc, const char* const* argv);
