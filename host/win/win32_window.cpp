/*
 * Creates and runs a top-level window that carries one content window. Open() registers the shared
 * class if needed, scales the frame to the monitor and lets OnCreated() attach the content.
 * WindowProcedure finds the object through the window's user data and passes messages to the
 * virtual HandleMessage. Closing by the user and closing by code both run through Teardown(),
 * which can therefore be entered twice for one window. The class registration is shared by all
 * objects and given up with the last one.
 */
#include "win32_window.h"

#include "engine/dpi_scaling.h"
#include "engine/win32_engine.h"
#include "resources/resource_ids.h"

#include <dwmapi.h>

namespace {

/// The desktop window manager's attribute of a dark title bar (immersive dark mode).
constexpr DWORD kDarkTitleBarAttribute = 20;

constexpr wchar_t kThemeKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
constexpr wchar_t kLightThemeValue[] = L"AppsUseLightTheme";

/// Scales the title bar and borders with the DPI where the system offers it.
void EnableNonClientScaling(HWND window)
{
    HMODULE user32 = LoadLibraryW(L"User32.dll");
    if (!user32)
        return;
    using EnableFunction = BOOL(WINAPI*)(HWND);
    if (auto enable =
            reinterpret_cast<EnableFunction>(reinterpret_cast<void*>(GetProcAddress(user32, "EnableNonClientDpiScaling"))))
        enable(window);
    // Only drops the reference taken above; the program itself keeps User32 loaded.
    FreeLibrary(user32);
}

} // namespace

int Win32Window::s_liveCount = 0;
bool Win32Window::s_classRegistered = false;

Win32Window::Win32Window()
{
    ++s_liveCount;
}

Win32Window::~Win32Window()
{
    // Counted down first, so that Teardown sees zero for the last object and unregisters the
    // class. OnDestroyed resolves to the empty base version here, so a derived class must release
    // its content in its own destructor.
    --s_liveCount;
    Teardown();
}

bool Win32Window::Open(const std::wstring& title, Point origin, Size size)
{
    Teardown();
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    if (!s_classRegistered) {
        WNDCLASSW windowClass{};
        windowClass.style = CS_HREDRAW | CS_VREDRAW;
        windowClass.lpfnWndProc = &Win32Window::WindowProcedure;
        windowClass.hInstance = instance;
        windowClass.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(IDI_APP_ICON));
        windowClass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
        windowClass.lpszClassName = kClassName;
        if (!RegisterClassW(&windowClass))
            return false;
        s_classRegistered = true;
    }

    const POINT target{origin.x, origin.y};
    // The monitor is looked up with the unscaled origin. At 144 DPI the factor is 1.5, so a size
    // of 1280 by 720 becomes 1920 by 1080.
    const unsigned dpi = zarv::engine::monitorDpi(MonitorFromPoint(target, MONITOR_DEFAULTTONEAREST));
    const zarv::engine::WindowRect frame =
        zarv::engine::ScaleToPhysical({origin.x, origin.y, size.width, size.height}, dpi);

    // Passing this lets WM_NCCREATE set m_window, so messages sent before the call returns already
    // reach the object.
    HWND window = CreateWindowExW(0, kClassName, title.c_str(), WS_OVERLAPPEDWINDOW, frame.x, frame.y, frame.width,
                                  frame.height, nullptr, nullptr, instance, this);
    if (!window)
        return false;
    ApplyTitleBarTheme(window);
    // If this fails the window still exists; the next Teardown or the destructor destroys it.
    return OnCreated();
}

void Win32Window::Teardown()
{
    // DestroyWindow below sends WM_DESTROY at once, which runs Teardown again, so OnDestroyed must
    // bear a second call. The handle is cleared beforehand so that the inner run does not destroy
    // the window again.
    OnDestroyed();
    m_content = nullptr;
    if (m_window) {
        HWND window = m_window;
        m_window = nullptr;
        DestroyWindow(window);
    }
    // Refused while a window of the class still exists (Teardown run from its WM_DESTROY): the
    // flag stays set, and the call that destroyed the window unregisters it once it is gone.
    if (s_liveCount == 0 && s_classRegistered && UnregisterClassW(kClassName, GetModuleHandleW(nullptr)))
        s_classRegistered = false;
}

bool Win32Window::ShowNormal()
{
    return m_window && ShowWindow(m_window, SW_SHOWNORMAL);
}

RECT Win32Window::ClientArea() const
{
    RECT frame{};
    if (m_window)
        GetClientRect(m_window, &frame);
    return frame;
}

void Win32Window::AttachContent(HWND content)
{
    m_content = content;
    const LONG_PTR style = GetWindowLongPtrW(content, GWL_STYLE);
    // SetParent does not change these styles, so the popup has to be made a child before it gets
    // its parent. It becomes visible here but shows only once the parent does.
    SetWindowLongPtrW(content, GWL_STYLE, (style & ~LONG_PTR(WS_POPUP)) | WS_CHILD | WS_VISIBLE);
    SetParent(content, m_window);
    const RECT frame = ClientArea();
    MoveWindow(content, frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top, TRUE);
    SetFocus(content);
}

LRESULT CALLBACK Win32Window::WindowProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept
{
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
        auto* self = static_cast<Win32Window*>(create->lpCreateParams);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        // Has effect only when called during WM_NCCREATE.
        EnableNonClientScaling(window);
        self->m_window = window;
        return DefWindowProcW(window, message, wparam, lparam);
    }
    auto* self = reinterpret_cast<Win32Window*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (message == WM_NCDESTROY) {
        // The object may outlive its window: no message reaches it after this one.
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        return DefWindowProcW(window, message, wparam, lparam);
    }
    if (self)
        return self->HandleMessage(window, message, wparam, lparam);
    return DefWindowProcW(window, message, wparam, lparam);
}

LRESULT Win32Window::HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept
{
    switch (message) {
    case WM_DESTROY:
        // The window is already being destroyed, so Teardown must find no handle to destroy.
        m_window = nullptr;
        Teardown();
        if (m_quitWhenClosed)
            PostQuitMessage(0);
        return 0;
    case WM_DPICHANGED: {
        // The suggested rectangle is already in physical pixels for the new DPI; the resize then
        // brings a WM_SIZE that fits the content.
        const auto* suggested = reinterpret_cast<const RECT*>(lparam);
        SetWindowPos(window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                     suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    }
    case WM_SIZE:
        // Sizes that arrive before AttachContent have no content to fit.
        if (m_content) {
            const RECT frame = ClientArea();
            MoveWindow(m_content, frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top, TRUE);
        }
        return 0;
    case WM_ACTIVATE:
        if (m_content)
            SetFocus(m_content);
        return 0;
    case WM_DWMCOLORIZATIONCOLORCHANGED:
        ApplyTitleBarTheme(window);
        return 0;
    default:
        // The window the message came with: after WM_DESTROY the stored handle is cleared.
        return DefWindowProcW(window, message, wparam, lparam);
    }
}

void ApplyTitleBarTheme(HWND window)
{
    DWORD light = 0;
    DWORD size = sizeof(light);
    // A missing value returns early, so the initial 0 is not mistaken for a dark theme. A stored 0
    // means dark, and 1 means light.
    if (RegGetValueW(HKEY_CURRENT_USER, kThemeKey, kLightThemeValue, RRF_RT_REG_DWORD, nullptr, &light, &size) !=
        ERROR_SUCCESS)
        return;
    const BOOL dark = light == 0;
    DwmSetWindowAttribute(window, kDarkTitleBarAttribute, &dark, sizeof(dark));
}
