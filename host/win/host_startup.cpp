/*
 * Helpers for the start of the Windows program: a debug console, the arguments and UTF-8
 * conversion.
 */
#include "host_startup.h"

#include "engine/application_arguments.h"
#include "engine/win32_engine.h"

#include <windows.h>

#include <shellapi.h>

#include <cstdio>
#include <cwchar>
#include <io.h>

void OpenDebugConsole()
{
    if (!AllocConsole())
        return;
    if (!freopen("CONOUT$", "w", stdout))
        _dup2(_fileno(stdout), 1);
    if (!freopen("CONOUT$", "w", stderr))
        _dup2(_fileno(stdout), 2);
    // The C++ streams may have failed before the console existed, so they are reset last.
    zarv::engine::Engine::resyncOutputStreams();
}

std::vector<std::string> CollectArguments()
{
    int count = 0;
    wchar_t** split = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!split)
        return {};
    std::vector<std::string> commandLine;
    for (int i = 0; i < count; ++i)
        commandLine.push_back(ToUtf8(split[i]));
    LocalFree(split);
    return zarv::engine::applicationArguments(commandLine);
}

std::string ToUtf8(const wchar_t* text)
{
    if (!text)
        return {};
    const int size = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 1)
        return {};
    // The size counts the terminator: "é" gives 3, so the string holds 2 bytes. Size 1 is empty
    // text and 0 a failed conversion. The second call passes the length without the terminator.
    std::string utf8(static_cast<std::size_t>(size - 1), '\0');
    if (WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, static_cast<int>(std::wcslen(text)), utf8.data(),
                            size - 1, nullptr, nullptr) == 0)
        return {};
    return utf8;
}
