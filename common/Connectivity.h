#pragma once
// The connectivity seam: whether the machine reaches the internet, as the system's network
// list manager says. Tests install their own answer; the shipped program never does.
#include <functional>

using ConnectivityFunction = std::function<bool()>;
// Installs next (an empty function restores the network list manager) and returns the
// previous one.
ConnectivityFunction ReplaceConnectivityFunction(ConnectivityFunction next);
// True only when the network list manager was created and answers "connected to the
// internet"; every failure counts as offline. The caller has initialised COM.
bool IsConnectedToInternet();
