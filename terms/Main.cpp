#include <windows.h>

#include "terms/TermsWindow.h"

// The command line is not used: the engine UI starts the program without arguments.
int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int showCommand)
{
    return RunTermsProgram(instance, showCommand);
}
