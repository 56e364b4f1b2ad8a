#pragma once

namespace zarvpos_printer {

/// Whether the running Windows is at least major.minor with that service pack. Windows 10
/// and later answer as 10.0 only to a program whose manifest declares Windows 10 support.
bool IsWindowsAtLeast(unsigned major, unsigned minor, unsigned servicePackMajor);

} // namespace zarvpos_printer
