#pragma once

#include <string>
#include <vector>

namespace zarv::engine {

/// The arguments the application starts with, from the process's command line (the program
/// name first, each argument UTF-8): every argument after the program name, in order. Both
/// hosts (Linux and Windows) hand the application this list.
std::vector<std::string> applicationArguments(const std::vector<std::string>& commandLine);

/// The same from a C `main`'s argc/argv.
std::vector<std::string> applicationArguments(int argc, const char* const* argv);

} // namespace zarv::engine
