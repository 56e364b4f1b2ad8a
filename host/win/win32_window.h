#pragma once

#include <windows.h>

#include <string>

/// A top-level window of the class "ZARV_POS_HOST_WINDOW", sized for the DPI of the monitor it
/// opens on and created hidden. Derived windows put their content in OnCreated and release it
/// in OnDestroyed.
class Win32Window {
public:
    struct Point {
        int x;
        int y;
    };
    struct Size {
        int width;
        int height;
    };

    /// The window class of every Win32Window.
    static constexpr wchar_t kClassName[] = L"ZARV_POS_HOST_WINDOW";

    Win32Window();
    virtual ~Win32Window();
    Win32Window(const Win32Window&) = delete;
    Win32Window& operator=(const Win32Window&) = delete;

    /// Creates the window (hidden) with `title` at `origin` with `size`, both logical pixels
    /// scaled by the DPI of the nearest monitor. False when the window or its content could
    /// not be created.
    bool Open(const std::wstring& title, Point origin, Size size);
    /// Releases the content, destroys the window and, when no window object is left,
    /// unregisters the class.
    void Teardown();
    /// Whether destroying the window ends the message loop.
    void SetQuitWhenClosed(bool quitWhenClosed) { m_quitWhenClosed = quitWhenClosed; }
    /// Shows the window in its normal state.
    bool ShowNormal();
    RECT ClientArea() const;
    /// Makes `content` the child filling the client area and gives it the focus.
    void AttachContent(HWND content);
    HWND Handle() const { return m_window; }

protected:
    /// The messages of the window, after WM_NCCREATE.
    virtual LRESULT HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept;
    /// Run at the end of Open; false makes Open fail.
    virtual bool OnCreated() { return true; }
    /// Run by Teardown, before the window goes.
    virtual void OnDestroyed() {}

private:
    static LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept;

    bool m_quitWhenClosed = false;
    HWND m_window = nullptr;
    HWND m_content = nullptr;

    /// Window objects alive; the class is unregistered when it falls to zero.
    static int s_liveCount;
    static bool s_classRegistered;
};

/// Sets the title bar of `window` dark or light after the user's app theme; leaves it as it is
/// when the theme cannot be read.
void ApplyTitleBarTheme(HWND window);
