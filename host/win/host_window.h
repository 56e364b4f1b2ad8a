#pragma once

#include "engine/win32_engine.h"
#include "win32_window.h"

#include <memory>

/// The main window: holds the engine's view as its content. The application sees every
/// message of the window first; the window is shown once the first frame is drawn.
///
/// The application may destroy the window from inside its own callbacks (it answers WM_CLOSE
/// itself), so the window going away never shuts the engine down under it: the engine and
/// its library are kept until this object goes, after the message loop has ended.
class HostWindow : public Win32Window {
public:
    explicit HostWindow(zarv::engine::EngineProject project) : m_project(std::move(project)) {}
    ~HostWindow() override;

protected:
    LRESULT HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept override;
    bool OnCreated() override;
    void OnDestroyed() override;

private:
    zarv::engine::EngineProject m_project;
    /// The live view, which sees the window's messages.
    std::unique_ptr<zarv::engine::ViewController> m_controller;
    /// The view of a destroyed window, released with this object.
    std::unique_ptr<zarv::engine::ViewController> m_closed;
};
