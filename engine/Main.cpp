// QLNEngineUI: offers the Quillon utility once per start; the whole flow is in RunEngine.
#include <windows.h>

#include "engine/EngineMain.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int showCommand)
{
    return RunEngine(instance, showCommand);
}
