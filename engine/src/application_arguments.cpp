/*
 * Drops the program name from a command line; the argc/argv form first copies its strings, reading
 * a null entry as an empty one.
 */
#include "engine/application_arguments.h"

namespace zarv::engine {

std::vector<std::string> applicationArguments(const std::vector<std::string>& commandLine)
{
    // With no first element, begin() + 1 would be undefined.
    if (commandLine.empty())
        return {};
    return {commandLine.begin() + 1, commandLine.end()};
}

std::vector<std::string> applicationArguments(int argc, const char* const* argv)
{
    std::vector<std::string> commandLine;
    for (int i = 0; i < argc; ++i)
        commandLine.emplace_back(argv[i] ? argv[i] : "");
    return applicationArguments(commandLine);
}

} // namespace zarv::engine
