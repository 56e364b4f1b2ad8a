// A stand-in for the application library, for the host's test under wine only. It paints a
// plain frame, asks the printer plugin for the platform version on its first frame, notes
// whether the host's window was visible then and a moment later, and writes what it saw to
// fake_app_report.txt beside itself (one "key=value" a line; arguments as hex of their UTF-8
// bytes). Then it closes the host's window as a user would (WM_CLOSE). Started with the
// argument "destroy_in_callback" it answers that WM_CLOSE itself, as the real application
// does, by destroying the window from inside its own message callback. Its shutdown notes
// whether the window was gone by then and writes the report again.
#include "engine/method_codec.h"
#include "engine/zarv_app_api.h"

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using zarv::engine::MethodCodec::decodeReply;
using zarv::engine::MethodCodec::encodeMethodCall;

struct FakeApp {
    const ZarvHostServices* host = nullptr;
    HWND view = nullptr;
    /// The host's window, once the view is embedded in it.
    HWND root = nullptr;
    std::vector<std::string> arguments;
    int frames = 0;
    bool destroyInCallback = false;
    std::string lines;
};

FakeApp app;

std::string utf8(const std::wstring& text)
{
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string out(n > 0 ? n - 1 : 0, '\0');
    if (n > 1)
        WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, out.data(), n, nullptr, nullptr);
    return out;
}

std::wstring modulePath()
{
    HMODULE self = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&modulePath), &self);
    wchar_t path[MAX_PATH * 4] = {};
    GetModuleFileNameW(self, path, MAX_PATH * 4);
    return path;
}

std::string hex(const std::string& bytes)
{
    std::string out;
    char digits[3];
    for (unsigned char c : bytes) {
        std::snprintf(digits, sizeof digits, "%02x", c);
        out += digits;
    }
    return out;
}

void note(const std::string& key, const std::string& value)
{
    app.lines += key + "=" + value + "\n";
}

void writeReport()
{
    std::wstring path = modulePath();
    path = path.substr(0, path.find_last_of(L'\\')) + L"\\fake_app_report.txt";
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    DWORD written = 0;
    WriteFile(file, app.lines.data(), static_cast<DWORD>(app.lines.size()), &written, nullptr);
    CloseHandle(file);
}

std::string rectText(const RECT& r)
{
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right - r.left) + "," +
        std::to_string(r.bottom - r.top);
}

void onPrinterReply(void*, const uint8_t* reply, size_t size)
{
    const auto decoded = decodeReply(std::span<const std::uint8_t>(reply, size));
    const auto* text = decoded ? decoded.value->result.getIf<std::string>() : nullptr;
    note("printer", text ? *text : "(no text)");
}

void CALLBACK afterFirstFrame(HWND, UINT, UINT_PTR timer, DWORD)
{
    KillTimer(nullptr, timer);
    HWND window = GetAncestor(app.view, GA_ROOT);
    note("visible_after_frame", IsWindowVisible(window) ? "1" : "0");
    RECT frame{};
    GetWindowRect(window, &frame);
    note("window", rectText(frame));
    writeReport();
    PostMessageW(window, WM_CLOSE, 0, 0);
}

void drawFrame(void*, void* device, int32_t width, int32_t height)
{
    const RECT all{0, 0, width, height};
    HBRUSH brush = CreateSolidBrush(RGB(0x00, 0x7a, 0xff));
    FillRect(static_cast<HDC>(device), &all, brush);
    DeleteObject(brush);
    if (++app.frames != 1)
        return;
    app.root = GetAncestor(app.view, GA_ROOT);
    note("visible_at_first_frame", IsWindowVisible(app.root) ? "1" : "0");
    note("view", std::to_string(width) + "x" + std::to_string(height));
    RECT client{};
    GetClientRect(GetAncestor(app.view, GA_ROOT), &client);
    note("client", std::to_string(client.right) + "x" + std::to_string(client.bottom));
    const auto call = encodeMethodCall({"getPlatformVersion", {}});
    if (!app.host->send_message(app.host->context, "zarvpos_printer", call.data(), call.size(), &onPrinterReply,
                                nullptr))
        note("printer", "(no listener)");
    SetTimer(nullptr, 0, 300, &afterFirstFrame);
}

int handleWindowMessage(void*, void* window, uint32_t message, uintptr_t, intptr_t, intptr_t* result)
{
    if (!app.destroyInCallback || message != WM_CLOSE)
        return 0;
    note("destroyed_in_callback", "1");
    DestroyWindow(static_cast<HWND>(window));
    // Still inside this library: the host must not have unloaded it under us.
    note("returned_from_destroy", "1");
    *result = 0;
    return 1;
}

void shutdown(void*)
{
    note("shutdown_after_window", app.root && !IsWindow(app.root) ? "1" : "0");
    writeReport();
}

} // namespace

extern "C" __declspec(dllexport) int ZarvAppStart(const ZarvHostServices* host, size_t argc, const char* const* argv,
                                                  ZarvApplication* application)
{
    app.host = host;
    app.view = static_cast<HWND>(host->view_window);
    note("module", utf8(modulePath()));
    note("argc", std::to_string(argc));
    for (size_t i = 0; i < argc; ++i) {
        note("arg", hex(argv[i]));
        app.destroyInCallback = app.destroyInCallback || std::string(argv[i]) == "destroy_in_callback";
    }
    application->context = &app;
    application->draw_frame = &drawFrame;
    application->handle_window_message = &handleWindowMessage;
    application->shutdown = &shutdown;
    return 0;
}
