// A signed library under an installer's name: it passes the signature checks, and the
// system refuses to start it as a process.
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID)
{
    return TRUE;
}
