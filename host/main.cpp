// The host program: hands its arguments, less the program name, to the application.
#include "engine/application_arguments.h"
#include "shell/entry/app_entry.h"

int main(int argc, char** argv)
{
    return zarv::runApplication(argc, argv, zarv::engine::applicationArguments(argc, argv));
}
