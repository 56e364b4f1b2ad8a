/*
 * Loads the application library, starts it on a view window and passes frames, window messages and
 * channel messages between the two. ViewController::create sets the order: load the library,
 * create the view, then start the application with the view's handle. Frames come from WM_PAINT or
 * from a message posted by forceRedraw(), and both end in Engine::drawFrame. Calls into the
 * application are held back until its start has succeeded. On the way down the application is shut
 * down first, then the plugins go, then the library.
 */
#include "engine/win32_engine.h"

#include <shellscalingapi.h>

#include <cstdio>
#include <iostream>
#include <utility>

namespace zarv::engine {

namespace {

constexpr wchar_t kViewClass[] = L"ZARV_POS_VIEW";
/// Posted to the view to draw a scheduled frame.
constexpr UINT kDrawScheduledFrame = WM_APP + 1;

} // namespace

std::wstring programFolder()
{
    // A result equal to the buffer size means the path was cut off, so the buffer doubles from 260
    // characters and the call is repeated. At 33280, the first size past the 32768 limit, a path
    // that still does not fit gives an empty result.
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0)
            return {};
        if (n < path.size()) {
            path.resize(n);
            break;
        }
        if (path.size() >= 32768)
            return {};
        path.resize(path.size() * 2);
    }
    const auto slash = path.find_last_of(L"\\/");
    // The folder comes without a trailing backslash: C:\App\host.exe gives C:\App.
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

EngineProject EngineProject::inProgramFolder(const std::wstring& dataFolder)
{
    const std::wstring base = programFolder() + L"\\" + dataFolder;
    return {base + L"\\assets", base + L"\\app.dll", {}};
}

unsigned monitorDpi(HMONITOR monitor)
{
    UINT x = 0;
    UINT y = 0;
    // 96 DPI is 100% scaling, so a monitor that cannot be queried counts as unscaled.
    if (FAILED(GetDpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &x, &y)) || x == 0)
        return 96;
    return x;
}

// ---- Engine ---------------------------------------------------------------------------------

std::unique_ptr<Engine> Engine::create(const EngineProject& project)
{
    // A bare file name is refused because LoadLibraryExW would look for it along the search order.
    if (project.applicationLibrary.empty() || project.applicationLibrary.find(L'\\') == std::wstring::npos) {
        std::cerr << "The application library has no full path." << std::endl;
        return nullptr;
    }
    // A full path, and the library's own dependencies looked up beside it.
    HMODULE library = LoadLibraryExW(project.applicationLibrary.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!library) {
        // Read before anything is printed, since the output calls may overwrite the thread's last
        // error.
        const DWORD error = GetLastError();
        std::cerr << "Could not load the application library (error " << error << ")." << std::endl;
        return nullptr;
    }
    auto start = reinterpret_cast<ZarvAppStartFunction>(
        reinterpret_cast<void*>(GetProcAddress(library, ZARV_APP_START_SYMBOL)));
    if (!start) {
        std::cerr << "The application library has no " ZARV_APP_START_SYMBOL "." << std::endl;
        FreeLibrary(library);
        return nullptr;
    }
    return std::unique_ptr<Engine>(new Engine(library, start, project));
}

Engine::Engine(HMODULE library, ZarvAppStartFunction start, EngineProject project)
    : m_library(library), m_start(start), m_project(std::move(project))
{
}

Engine::~Engine()
{
    // Shutdown is the library's own code, so it must run before FreeLibrary, and only for an
    // application that did start.
    if (m_started && m_application.shutdown)
        m_application.shutdown(m_application.context);
    m_started = false;
    // The plugins go before the application library they served.
    m_plugins.reset();
    FreeLibrary(m_library);
}

bool Engine::start(HWND view)
{
    m_services.struct_size = sizeof(ZarvHostServices);
    m_services.context = this;
    m_services.view_window = view;
    m_services.send_message = &Engine::sendMessage;
    // The pointer array lasts only for the start call; the strings it points to belong to
    // m_project and live as long as the engine.
    std::vector<const char*> argv;
    for (const std::string& argument : m_project.entrypointArguments)
        argv.push_back(argument.c_str());
    m_application = {};
    m_application.struct_size = sizeof(ZarvApplication);
    if (m_start(&m_services, argv.size(), argv.data(), &m_application) != 0 || !m_application.draw_frame) {
        std::cerr << "The application did not start." << std::endl;
        return false;
    }
    m_started = true;
    return true;
}

void Engine::drawFrame(HDC device, int width, int height)
{
    if (!m_started)
        return;
    m_application.draw_frame(m_application.context, device, width, height);
    // Pushes out batched GDI calls, so the frame is on its way to the screen before the callback
    // runs.
    GdiFlush();
    // Emptied before the call, so the callback runs for one frame only and may set a new one for
    // the next.
    if (auto callback = std::exchange(m_nextFrame, nullptr))
        callback();
}

std::optional<LRESULT> Engine::handleTopLevelMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (!m_started || !m_application.handle_window_message)
        return std::nullopt;
    // Zero is a valid answer to a window message, so "not handled" is told apart by the empty
    // optional.
    intptr_t result = 0;
    if (m_application.handle_window_message(m_application.context, window, message, wparam, lparam, &result))
        return static_cast<LRESULT>(result);
    return std::nullopt;
}

void Engine::reloadSystemFonts()
{
    if (m_started && m_application.reload_system_fonts)
        m_application.reload_system_fonts(m_application.context);
}

void Engine::resyncOutputStreams()
{
    std::ios::sync_with_stdio(true);
    // A write that failed while there was no console leaves an error state that drops all later
    // output until it is cleared.
    std::cout.clear();
    std::cerr.clear();
}

int Engine::sendMessage(void* context, const char* channel, const uint8_t* data, size_t size,
                        ZarvReplyCallback onReply, void* userData)
{
    auto* self = static_cast<Engine*>(context);
    if (!channel)
        return 0;
    // Without a handler on the channel the result is 0 and onReply is never called, so the caller
    // must clean up its userData itself.
    return self->m_plugins->send(channel, std::span<const std::uint8_t>(data, size),
                                [onReply, userData](std::span<const std::uint8_t> reply) {
                                    if (onReply)
                                        onReply(userData, reply.data(), reply.size());
                                })
        ? 1
        : 0;
}

// ---- ViewController -------------------------------------------------------------------------

std::unique_ptr<ViewController> ViewController::create(int width, int height, const EngineProject& project)
{
    std::unique_ptr<ViewController> controller(new ViewController());
    controller->m_engine = Engine::create(project);
    if (!controller->m_engine)
        return nullptr;

    static bool classRegistered = false;
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    // A class name can be registered only once per process, so later controllers reuse the first
    // registration.
    if (!classRegistered) {
        WNDCLASSW viewClass{};
        viewClass.style = CS_HREDRAW | CS_VREDRAW;
        viewClass.lpfnWndProc = &ViewController::viewProcedure;
        viewClass.hInstance = instance;
        viewClass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
        viewClass.lpszClassName = kViewClass;
        if (!RegisterClassW(&viewClass))
            return nullptr;
        classRegistered = true;
    }
    // A hidden popup until the host embeds it as its child content.
    controller->m_view = CreateWindowExW(0, kViewClass, L"", WS_POPUP | WS_CLIPCHILDREN, 0, 0, width, height, nullptr,
                                         nullptr, instance, controller.get());
    if (!controller->m_view)
        return nullptr;
    // A failure here drops the controller, whose destructor releases the engine and destroys the
    // view.
    if (!controller->m_engine->start(controller->m_view))
        return nullptr;
    return controller;
}

ViewController::~ViewController()
{
    // The engine goes while the view still exists, because the application holds its handle until
    // shutdown. The pointer is already null during that shutdown, so messages to the view get
    // default handling. Clearing the user data then keeps DestroyWindow from calling back into
    // this half-destroyed object.
    m_engine.reset();
    if (m_view) {
        SetWindowLongPtrW(m_view, GWLP_USERDATA, 0);
        DestroyWindow(m_view);
    }
}

void ViewController::forceRedraw()
{
    // Requests made before the posted message is handled share one frame: three calls in a row
    // post once. If posting fails the flag stays false, and the next call tries again.
    if (m_framePending || !m_view)
        return;
    m_framePending = PostMessageW(m_view, kDrawScheduledFrame, 0, 0) != 0;
}

void ViewController::drawScheduledFrame()
{
    // Cleared before drawing, so a redraw asked for during the frame posts a new message instead
    // of being lost.
    m_framePending = false;
    RECT client{};
    GetClientRect(m_view, &client);
    if (HDC device = GetDC(m_view)) {
        m_engine->drawFrame(device, client.right - client.left, client.bottom - client.top);
        ReleaseDC(m_view, device);
    }
}

LRESULT CALLBACK ViewController::viewProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
        // Ties the window to its controller; messages that arrive before this one find no
        // controller and get default handling.
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        return DefWindowProcW(window, message, wparam, lparam);
    }
    auto* self = reinterpret_cast<ViewController*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (message == WM_NCDESTROY && self) {
        // Gone with the host's window: the controller, released later, has no view to destroy.
        self->m_view = nullptr;
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        return DefWindowProcW(window, message, wparam, lparam);
    }
    if (!self || !self->m_engine)
        return DefWindowProcW(window, message, wparam, lparam);
    switch (message) {
    case kDrawScheduledFrame:
        self->drawScheduledFrame();
        return 0;
    case WM_ERASEBKGND:
        // Reports the background as erased: the frame covers the whole client area, and filling it
        // first would flicker.
        return 1;
    case WM_PAINT: {
        PAINTSTRUCT paint;
        // BeginPaint also marks the area as valid; without it Windows would keep sending WM_PAINT.
        if (HDC device = BeginPaint(window, &paint)) {
            RECT client{};
            GetClientRect(window, &client);
            self->m_engine->drawFrame(device, client.right - client.left, client.bottom - client.top);
            EndPaint(window, &paint);
        }
        return 0;
    }
    default:
        return DefWindowProcW(window, message, wparam, lparam);
    }
}

} // namespace zarv::engine
