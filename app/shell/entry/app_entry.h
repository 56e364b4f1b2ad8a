#pragma once

#include <QStringList>

#include <string>
#include <vector>

namespace zarv {

/// The application's entry, called by the host with the command-line arguments less the
/// program name (argc/argv are passed through for the toolkit). Runs the POS window, or the
/// customer-display window when an argument contains "secondary_display". Returns the exit
/// code: 0 after the window was closed or when another instance took over, 1 from the
/// start-up error screen.
int runApplication(int& argc, char** argv, const std::vector<std::string>& arguments);

/// The process settings the entry makes before the toolkit starts (the environment that Qt
/// reads once, at its first use). runApplication makes them; so does every test's main, so
/// that the tests draw and print as the program does.
void prepareProcessEnvironment();

/// The image cache limit of every window started through the entry, in bytes.
inline constexpr qint64 kImageCacheLimitBytes = 52'428'800;

/// The customer-display application (its own process): no store, no single-instance check,
/// no services. Runs the event loop of the application that exists already.
int secondaryDisplayMain(const QStringList& arguments);

} // namespace zarv
