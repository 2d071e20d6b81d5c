/*
 * Runs a program through CreateProcessW and hands back its process and thread handles in owners
 * that close them.
 */
#include "common/Process.h"

#include <vector>

StartedProcess StartProcess(const std::wstring& program, const std::wstring& commandLine, DWORD creationFlags)
{
    // CreateProcessW may write into the command line, so it gets a copy of its own.
    std::vector<wchar_t> writable(commandLine.begin(), commandLine.end());
    writable.push_back(L'\0');
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info = {};
    StartedProcess started;
    // The program path goes in separately, so commandLine is passed on as it stands and nothing
    // here puts the program's name in front of it.
    if (!::CreateProcessW(program.c_str(), commandLine.empty() ? nullptr : writable.data(), nullptr, nullptr, FALSE,
                          creationFlags, nullptr, nullptr, &startup, &info)) {
        // Both handles stay empty here, so the result tests false.
        started.error = ::GetLastError();
        return started;
    }
    started.process.Reset(info.hProcess);
    started.thread.Reset(info.hThread);
    return started;
}

void WaitForProcess(const StartedProcess& started)
{
    ::WaitForSingleObject(started.process.Get(), INFINITE);
}
