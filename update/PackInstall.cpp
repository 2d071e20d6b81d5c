#include "update/PackInstall.h"

#include <windows.h>

#include <optional>
#include <vector>

#include "common/Authenticode.h"
#include "common/Constants.h"
#include "common/Logger.h"
#include "common/Paths.h"
#include "common/Utf.h"
#include "common/ZipArchive.h"
#include "update/VarnexTidewireDownloader.h"

namespace {

std::wstring FullPath(const std::wstring& path)
{
    DWORD needed = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (needed == 0) return {};
    std::vector<wchar_t> buffer(needed);
    DWORD length = ::GetFullPathNameW(path.c_str(), needed, buffer.data(), nullptr);
    if (length == 0 || length >= needed) return {};
    return std::wstring(buffer.data(), length);
}

}  // namespace

UniqueFile HoldInstallerFile(const std::wstring& path)
{
    return UniqueFile(
        ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
}

std::wstring ResolveInsideFolder(const std::wstring& path, const std::wstring& folder)
{
    std::wstring full = FullPath(path);
    std::wstring base = FullPath(folder);
    if (full.empty() || base.empty()) return {};
    if (base.back() != L'\\') base += L'\\';
    if (full.size() <= base.size()) return {};
    if (::CompareStringOrdinal(full.c_str(), static_cast<int>(base.size()), base.c_str(), static_cast<int>(base.size()),
                               TRUE) != CSTR_EQUAL)
        return {};
    return full;
}

bool VarnexTidewireDownloader::InstallPack()
{
    logger.Info(L"Install QLN utility started");
    if (!IsExistingFile(PackPath())) {
        logger.Error(L"QLN pack not found");
        status = DownloaderStatus::PackInstallFailed;
        return false;
    }

    logger.Info(L"Unzip QLN pack...");
    if (!UnzipPack()) {
        logger.Error(L"Unzip QLN pack failed");
        status = DownloaderStatus::PackInstallFailed;
        return false;
    }
    logger.Info(L"Unzip QLN pack successfully");

    // The catalog names the installer; it must not lead out of the work folder. What is
    // checked below is the held file, and the same file is started.
    std::optional<std::wstring> execute = Utf8ToUtf16Strict(targetInfo.fileExecute);
    std::optional<std::wstring> parameters = Utf8ToUtf16Strict(targetInfo.fileParameter);
    std::wstring installer;
    if (execute && parameters) installer = ResolveInsideFolder(WorkFolder() + *execute, WorkFolder());
    UniqueFile hold;
    if (!installer.empty() && IsExistingFile(installer)) hold = HoldInstallerFile(installer);
    if (!hold) {
        logger.Error(L"QLN exe not found");
        status = DownloaderStatus::PackInstallFailed;
        return false;
    }
    if (installObserver) installObserver(InstallStep::InstallerHeld);

    if (!VerifyFileSignature(installer)) {
        logger.Error(L"QLN signature is not valid");
        status = DownloaderStatus::PackInstallFailed;
        return false;
    }
    logger.Info(L"QLN signature verified");

    if (!IsVendorSigner(GetSignerName(installer))) {
        logger.Error(L"QLN signature signer is not valid");
        status = DownloaderStatus::PackInstallFailed;
        return false;
    }
    logger.Info(L"QLN signer verified");
    logger.Info(L"Launching QLN installer...");

    std::wstring commandLine = L"\"" + installer + L"\" " + *parameters;
    logger.Secret(L"param: " + commandLine);
    std::vector<wchar_t> writable(commandLine.begin(), commandLine.end());
    writable.push_back(L'\0');
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    BOOL started = ::CreateProcessW(installer.c_str(), writable.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW,
                                    nullptr, nullptr, &startup, &process);
    DWORD startError = ::GetLastError();
    if (installObserver) installObserver(InstallStep::InstallerStarted);
    hold.Reset();
    if (!started) {
        logger.Error(L"Run QLN installer failed: " + std::to_wstring(startError));
        status = DownloaderStatus::InstallerStartFailed;
        return false;
    }
    UniqueKernelHandle processHandle(process.hProcess);
    UniqueKernelHandle threadHandle(process.hThread);
    ::WaitForSingleObject(processHandle.Get(), INFINITE);
    processHandle.Reset();
    threadHandle.Reset();

    logger.Info(L"Install QLN utility ended");
    return true;
}

bool VarnexTidewireDownloader::UnzipPack()
{
    std::wstring destination = WorkFolder();
    logger.Info(L"Unzip: " + destination + std::wstring(PackFileName));
    UniqueZipArchive archive(OpenZipArchive(PackPath()));
    if (!archive) {
        logger.Error(L"Open QLN zip file failed");
        return false;
    }
    ZipEntry count;
    GetZipEntry(archive.get(), -1, count);
    logger.Secret(L"Unzip dest: " + destination);
    // A damaged entry is skipped; whether the installer came out is checked afterwards.
    for (int index = 0; index < count.index; ++index) {
        ZipEntry entry;
        GetZipEntry(archive.get(), index, entry);
        ExtractZipEntry(archive.get(), index, destination + entry.name);
    }
    return true;
}
