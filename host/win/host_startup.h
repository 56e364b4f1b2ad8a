#pragma once

#include <string>
#include <vector>

/// Opens a console of its own and points standard output and error at it (for a program
/// started under a debugger without a console).
void OpenDebugConsole();

/// The command-line arguments after the program name, UTF-8, in order; none when the
/// command line cannot be split.
std::vector<std::string> CollectArguments();

/// `text` (zero-terminated UTF-16) as UTF-8; empty for null text or text that is not valid
/// UTF-16.
std::string ToUtf8(const wchar_t* text);
