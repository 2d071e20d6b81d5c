#pragma once
// The pack phase of the engine up to the start of the installer: the pack downloaded (or
// taken from a file), its digest, its unpacking, the installer's presence, signature and
// signer. The installer is never started.
#include <string>

#include "catalogcheck/CatalogCheck.h"
#include "catalogcheck/CheckOptions.h"

class Logger;

// folder: an empty folder of the tool's own, which becomes the downloader's downloadDir.
PackVerdict CheckPack(const CheckTarget& target, const CheckOptions& options, const std::wstring& folder,
                      Logger& logger);
