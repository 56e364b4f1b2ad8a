// The Windows host program: starts the application library in its main window and runs the
// message loop until the window is destroyed.
#include "engine/win32_engine.h"
#include "host_startup.h"
#include "host_window.h"

#include <objbase.h>
#include <windows.h>

#include <memory>

int APIENTRY wWinMain(HINSTANCE, HINSTANCE, wchar_t*, int)
{
    // Output goes to the console of a parent that has one, or to a console of our own under a
    // debugger.
    if (!AttachConsole(ATTACH_PARENT_PROCESS) && IsDebuggerPresent())
        OpenDebugConsole();

    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

    zarv::engine::EngineProject project = zarv::engine::EngineProject::inProgramFolder(L"data");
    project.entrypointArguments = CollectArguments();

    auto window = std::make_unique<HostWindow>(project);
    if (!window->Open(L"ZarvPOS", {10, 10}, {1280, 720})) {
        window.reset();
        return 1;
    }
    window->SetQuitWhenClosed(true);

    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }

    // The window's engine (and the application library) goes only now, when none of the
    // application's code is on the stack, and while COM is still there for its shutdown.
    window.reset();
    CoUninitialize();
    return 0;
}
