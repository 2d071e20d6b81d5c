#pragma once
// The engine's registry key HKEY_CURRENT_USER\SOFTWARE\QLNEngineUI: the run's status is
// written there, and whether Brevlin is installed and the terms were accepted is read from
// there. No key is held open between calls; whoever creates the key creates it volatile.
#include <windows.h>

#include <cstdint>
#include <string>
#include <utility>

#include "engine/EngineStatus.h"
#include "engine/RegistryNames.h"

inline constexpr const wchar_t* kAcceptTermsValueName = L"AcceptTC";

class StatusStore {
public:
    explicit StatusStore(RegistryNames registryNames) : names(std::move(registryNames)) {}

    // True when the value was stored; callers ignore the result (a lost status is lost).
    bool WriteStatus(EngineStatus code) const;
    // A non-zero REG_DWORD "BrevlinStatus"; a missing key or value, or another type, is false.
    bool IsBrevlinInstalled() const;
    // A non-zero REG_DWORD "AcceptTC", read the same way.
    bool IsTermsAccepted() const;
    // Stores "AcceptTC" = 0, so that only an answer given in this run counts. On failure
    // the registry's error code is the thread's last error.
    bool ResetTermsAcceptance() const;

    const RegistryNames& Names() const { return names; }

private:
    bool IsNonZeroDword(const wchar_t* valueName) const;

    RegistryNames names;
};
