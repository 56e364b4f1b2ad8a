// Opens the host's window class as the host does, for the host's test under wine only: a
// window whose content fails (Open returns false) and is then destroyed, then a second window.
// Prints one "key=value" a line: whether the class is still registered once the failed window
// is gone, and whether the second window opens.
#include "win32_window.h"

#include <cstdio>

namespace {

/// A window whose content cannot be created, as when the application library is missing.
class FailingWindow : public Win32Window {
protected:
    bool OnCreated() override { return false; }
};

bool classRegistered()
{
    WNDCLASSW info{};
    return GetClassInfoW(GetModuleHandleW(nullptr), Win32Window::kClassName, &info) != 0;
}

} // namespace

int wmain()
{
    {
        FailingWindow failing;
        std::printf("failed_open=%d\n", failing.Open(L"failing", {10, 10}, {320, 200}) ? 0 : 1);
    }
    std::printf("registered_after_failed_window=%d\n", classRegistered() ? 1 : 0);
    {
        Win32Window second;
        std::printf("second_open=%d\n", second.Open(L"second", {10, 10}, {320, 200}) ? 1 : 0);
    }
    std::printf("registered_after_second_window=%d\n", classRegistered() ? 1 : 0);
    return 0;
}
