#include "host_window.h"

#include "plugin_registrant.h"

#include <iostream>

HostWindow::~HostWindow()
{
    m_controller.reset();
    m_closed.reset();
}

bool HostWindow::OnCreated()
{
    if (!Win32Window::OnCreated())
        return false;
    const RECT frame = ClientArea();
    m_controller.reset();
    m_closed.reset();
    m_controller = zarv::engine::ViewController::create(frame.right - frame.left, frame.bottom - frame.top, m_project);
    if (!m_controller) {
        std::cerr << "Failed to create view controller." << std::endl;
        return false;
    }
    if (!m_controller->engine() || !m_controller->view())
        return false;
    RegisterAllPlugins(*m_controller->engine());
    AttachContent(m_controller->view());
    m_controller->engine()->setNextFrameCallback([this] { ShowNormal(); });
    // A frame is pending even when the first one was drawn before the callback was set.
    m_controller->forceRedraw();
    return true;
}

void HostWindow::OnDestroyed()
{
    // Called on WM_DESTROY, possibly from inside the application's own callback: its code is
    // still on the stack, so the engine is only set aside (no more messages reach it).
    if (m_controller)
        m_closed = std::move(m_controller);
}

LRESULT HostWindow::HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept
{
    if (m_controller) {
        if (const auto result = m_controller->engine()->handleTopLevelMessage(window, message, wparam, lparam))
            return *result;
    }
    if (message == WM_FONTCHANGE && m_controller)
        m_controller->engine()->reloadSystemFonts();
    return Win32Window::HandleMessage(window, message, wparam, lparam);
}
