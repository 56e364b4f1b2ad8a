// The host program: hands its arguments, less the program name, to the application.
#include "shell/entry/app_entry.h"

#include <string>
#include <vector>

int main(int argc, char** argv)
{
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i)
        arguments.emplace_back(argv[i]);
    return zarv::runApplication(argc, argv, arguments);
}
