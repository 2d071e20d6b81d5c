#pragma once
// The engine's controller: the two program arguments, the status store, the downloader,
// and the steps that the start-up chain and the popup run in order. Each step logs its
// start and outcome and returns a plain result; the caller decides which status to store.
#include <cstdint>
#include <memory>
#include <string>

#include "engine/StatusStore.h"
#include "update/VarnexTidewireDownloader.h"

class Logger;

enum class TermsLaunchResult : int32_t {
    NotFound = 1,
    SignatureInvalid = 2,
    SignerInvalid = 3,
    StartFailed = 4,
    Finished = 5,
};

struct ProgramArguments {
    std::wstring modelName;
    std::wstring osName;
};

// Arguments 1 and 2 of a command line split by the platform's rules; both empty unless
// the line holds the program and at least two more arguments.
ProgramArguments ParseProgramArguments(const wchar_t* commandLine);

// The terms program: the system directory + driverFolderName + "\QuillonTC.exe".
std::wstring TermsProgramPath(const RegistryNames& names);

class UICore {
public:
    // Reads the process's command line and logs both names, empty or not.
    UICore(int32_t variant, Logger& log);
    // The same with a given command line (tests cannot choose their own).
    UICore(int32_t variant, Logger& log, const wchar_t* commandLine);
    UICore(const UICore&) = delete;
    UICore& operator=(const UICore&) = delete;

    // Returns 200 when the vendor's server answered 200, else the last probe result.
    uint32_t WaitForNetwork();
    bool CreateDownloader();
    // The catalog phase, before the popup.
    bool PrepareUpdateInfo();
    // The pack phase, after the user accepted the terms.
    bool PrepareUtility();
    // Checks and runs the terms program and waits for it; resets the acceptance first.
    TermsLaunchResult RunTermsProgram();

    StatusStore& Store() { return store; }
    VarnexTidewireDownloader* Downloader() { return downloader.get(); }
    const std::wstring& ModelName() const { return modelName; }
    const std::wstring& OsName() const { return osName; }

private:
    Logger& logger;
    StatusStore store;
    std::unique_ptr<VarnexTidewireDownloader> downloader;
    std::wstring modelName;
    std::wstring osName;
};
