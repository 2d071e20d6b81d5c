#pragma once
// The user's decision, handed to the engine UI through the registry: REG_DWORD "AcceptTC"
// under HKEY_CURRENT_USER\SOFTWARE\QLNEngineUI, 1 accepted, 0 cancelled. The key is
// shared with the engine UI; whichever program finds it missing creates it volatile, so
// it is gone once the user's hive is unloaded.

inline constexpr const wchar_t* kEngineUiKeyPath = L"SOFTWARE\\QLNEngineUI";
inline constexpr const wchar_t* kAcceptValueName = L"AcceptTC";

// True when the value was stored.
bool WriteAcceptance(bool accepted);
