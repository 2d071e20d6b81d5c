#pragma once
// The key HKEY_CURRENT_USER\SOFTWARE\QLNEngineUI is shared by the engine and the terms
// program. Whichever finds it missing creates it volatile, so that it is gone once the
// user's hive is unloaded; a key that exists keeps the options it was made with.
// Header-only: the terms program links nothing of the engine.
#include <windows.h>

#include "common/UniqueHandle.h"

// Stores a REG_DWORD in the key at path below HKEY_CURRENT_USER, creating the key
// volatile when it cannot be opened for reading. Returns the registry result of the
// step that failed, or ERROR_SUCCESS.
inline LSTATUS SetDwordInVolatileKey(const wchar_t* path, const wchar_t* valueName, DWORD value)
{
    {
        UniqueRegKey existing;
        if (::RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_READ, existing.Put()) != ERROR_SUCCESS) {
            UniqueRegKey created;
            LSTATUS rc = ::RegCreateKeyExW(HKEY_CURRENT_USER, path, 0, nullptr, REG_OPTION_VOLATILE, KEY_ALL_ACCESS,
                                           nullptr, created.Put(), nullptr);
            if (rc != ERROR_SUCCESS) return rc;
        }
    }
    UniqueRegKey key;
    LSTATUS rc = ::RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_ALL_ACCESS, key.Put());
    if (rc != ERROR_SUCCESS) return rc;
    return ::RegSetValueExW(key.Get(), valueName, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
}
