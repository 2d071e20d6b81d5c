/*
 * Reads and writes the engine's registry values, building the key path anew for each call and
 * treating whatever cannot be read as not set.
 */
#include "engine/StatusStore.h"

#include "common/UniqueHandle.h"
#include "common/VolatileKey.h"

bool StatusStore::WriteStatus(EngineStatus code) const
{
    return SetDwordInVolatileKey(EngineKeyPath(names).c_str(), names.statusValueName.c_str(),
                                 static_cast<DWORD>(code)) == ERROR_SUCCESS;
}

bool StatusStore::IsBrevlinInstalled() const
{
    return IsNonZeroDword(names.brevlinStatusValueName.c_str());
}

bool StatusStore::IsTermsAccepted() const
{
    return IsNonZeroDword(kAcceptTermsValueName);
}

bool StatusStore::ResetTermsAcceptance() const
{
    LSTATUS rc = SetDwordInVolatileKey(EngineKeyPath(names).c_str(), kAcceptTermsValueName, 0);
    if (rc == ERROR_SUCCESS) return true;
    ::SetLastError(static_cast<DWORD>(rc));
    return false;
}

bool StatusStore::IsNonZeroDword(const wchar_t* valueName) const
{
    std::wstring path = EngineKeyPath(names);
    {
        UniqueRegKey key;
        if (::RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, key.Put()) != ERROR_SUCCESS) return false;
    }
    DWORD value = 0;
    DWORD size = sizeof value;
    // The type filter makes the call fail for anything but a REG_DWORD, so a string "1" counts as
    // false. The comparison is unsigned, so 0x80000000 counts as true.
    return ::RegGetValueW(HKEY_CURRENT_USER, path.c_str(), valueName, RRF_RT_REG_DWORD, nullptr, &value, &size) ==
               ERROR_SUCCESS &&
           value != 0;
}
