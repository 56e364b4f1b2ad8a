#pragma once

// The Windows side of the engine: the application library loaded from the program's "data"
// folder, the view window it draws into, and the monitor DPI. Windows only.

#include "engine/plugin_host.h"
#include "engine/zarv_app_api.h"

#include <windows.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zarv::engine {

/// What the engine starts: the asset folder, the application library and its arguments.
struct EngineProject {
    std::wstring assetFolder;
    std::wstring applicationLibrary;
    /// UTF-8, the program name left out.
    std::vector<std::string> entrypointArguments;

    /// `dataFolder`\assets and `dataFolder`\app.dll, with `dataFolder` taken in the folder of
    /// the running program (never the working directory, so no other app.dll is picked up).
    static EngineProject inProgramFolder(const std::wstring& dataFolder);
};

/// The folder of the running program, without a trailing backslash; empty when unknown.
std::wstring programFolder();

/// The DPI of `monitor` (96 at 100 % scale; 96 when the system cannot say).
unsigned monitorDpi(HMONITOR monitor);

class ViewController;

/// The loaded application library and the plugins registered with it.
class Engine {
public:
    /// Loads the project's application library and finds its start function; none (with the
    /// reason on standard error) when either fails.
    static std::unique_ptr<Engine> create(const EngineProject& project);
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    /// The registrar for a plugin's registrar name.
    const ZarvPluginRegistrar* registrar(const std::string& name) { return m_plugins->registrar(name); }
    PluginHost& plugins() { return *m_plugins; }

    /// `callback` runs once, after the next frame is drawn.
    void setNextFrameCallback(std::function<void()> callback) { m_nextFrame = std::move(callback); }
    /// The application sees a message of the top-level window first: its result when handled.
    std::optional<LRESULT> handleTopLevelMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    void reloadSystemFonts();
    /// The C++ streams follow standard output and error after they were reopened.
    static void resyncOutputStreams();

private:
    friend class ViewController;
    Engine(HMODULE library, ZarvAppStartFunction start, EngineProject project);

    bool start(HWND view);
    void drawFrame(HDC device, int width, int height);
    static int sendMessage(void* context, const char* channel, const uint8_t* data, size_t size,
                           ZarvReplyCallback onReply, void* userData);

    HMODULE m_library;
    ZarvAppStartFunction m_start;
    EngineProject m_project;
    std::unique_ptr<PluginHost> m_plugins = std::make_unique<PluginHost>();
    ZarvHostServices m_services{};
    ZarvApplication m_application{};
    bool m_started = false;
    std::function<void()> m_nextFrame;
};

/// The view: a window the application draws into, embedded by the host as the content of
/// its top-level window, and the engine that drives it.
class ViewController {
public:
    /// Creates the engine from `project`, a view of `width` x `height` physical pixels, and
    /// starts the application in it; none when any step fails.
    static std::unique_ptr<ViewController> create(int width, int height, const EngineProject& project);
    /// Shuts the application down, destroys the view and the engine.
    ~ViewController();
    ViewController(const ViewController&) = delete;
    ViewController& operator=(const ViewController&) = delete;

    Engine* engine() const { return m_engine.get(); }
    HWND view() const { return m_view; }
    /// Schedules a frame (drawn from the message loop, also while the window is hidden).
    void forceRedraw();

private:
    ViewController() = default;
    static LRESULT CALLBACK viewProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    void drawScheduledFrame();

    std::unique_ptr<Engine> m_engine;
    HWND m_view = nullptr;
    bool m_framePending = false;
};

} // namespace zarv::engine
