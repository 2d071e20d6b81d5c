#pragma once
// Starting another program as a separate process, and waiting for it.
#include <windows.h>

#include <string>

#include "common/UniqueHandle.h"

struct StartedProcess {
    UniqueKernelHandle process;
    UniqueKernelHandle thread;
    DWORD error = ERROR_SUCCESS;  // the last error of CreateProcessW when it failed

    explicit operator bool() const { return static_cast<bool>(process); }
};

// CreateProcessW of program with the given creation flags, no handle inheritance, the
// caller's environment and current directory, and a start-up structure that is all zero
// but its size. An empty commandLine passes no command line at all.
StartedProcess StartProcess(const std::wstring& program, const std::wstring& commandLine, DWORD creationFlags);

// Blocks until the process has ended, without a time limit.
void WaitForProcess(const StartedProcess& started);
