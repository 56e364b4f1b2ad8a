#pragma once

#include <string>
#include <vector>

namespace zarv {

/// The application's entry, called by the host with the command-line arguments less the
/// program name (argc/argv are passed through for the toolkit). Returns the exit code.
int runApplication(int& argc, char** argv, const std::vector<std::string>& arguments);

} // namespace zarv
