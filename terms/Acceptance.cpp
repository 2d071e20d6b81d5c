#include "terms/Acceptance.h"

#include <windows.h>

#include "common/UniqueHandle.h"

bool WriteAcceptance(bool accepted)
{
    {
        UniqueRegKey existing;
        if (::RegOpenKeyExW(HKEY_CURRENT_USER, kEngineUiKeyPath, 0, KEY_READ, existing.Put()) != ERROR_SUCCESS) {
            UniqueRegKey created;
            if (::RegCreateKeyExW(HKEY_CURRENT_USER, kEngineUiKeyPath, 0, nullptr, REG_OPTION_VOLATILE,
                                  KEY_ALL_ACCESS, nullptr, created.Put(), nullptr) != ERROR_SUCCESS) {
                return false;
            }
        }
    }
    UniqueRegKey key;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, kEngineUiKeyPath, 0, KEY_ALL_ACCESS, key.Put()) != ERROR_SUCCESS) {
        return false;
    }
    DWORD value = accepted ? 1 : 0;
    return ::RegSetValueExW(key.Get(), kAcceptValueName, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                            sizeof value) == ERROR_SUCCESS;
}
