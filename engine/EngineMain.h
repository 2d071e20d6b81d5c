#pragma once
// The engine program from its first log line to the end of its message loop.
#include <windows.h>

// Opens the log, starts GDI+, loads the pictures, creates the controller, runs the gate
// chain and, when every gate passes, the popup and the message loop. The process-wide
// objects stay in their owner slots until the process exits. Returns 0 on every path.
int RunEngine(HINSTANCE instance, int showCommand);
