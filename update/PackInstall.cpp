#include "update/PackInstall.h"

#include <windows.h>

#include <optional>
#include <utility>
#include <vector>

#include "common/Authenticode.h"
#include "common/Constants.h"
#include "common/Logger.h"
#include "common/Paths.h"
#include "common/Process.h"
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

namespace {

// An entry replaces what an earlier run left at its target, also a read-only file.
void ClearReadOnly(const std::wstring& path)
{
    DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY) &&
        (attributes & FILE_ATTRIBUTE_READONLY))
        ::SetFileAttributesW(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
}

// Makes room for this pack's installer: a file left at its path by an earlier run would
// otherwise be checked and started when this pack's entry fails to replace it. True when
// nothing is left there.
bool RemoveLeftover(const std::wstring& path)
{
    DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return ::GetLastError() == ERROR_FILE_NOT_FOUND || ::GetLastError() == ERROR_PATH_NOT_FOUND;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return false;
    ClearReadOnly(path);
    return ::DeleteFileW(path.c_str()) != FALSE;
}

}  // namespace

bool VarnexTidewireDownloader::InstallPack()
{
    return VerifyPackInstaller() && RunVerifiedInstaller();
}

bool VarnexTidewireDownloader::VerifyPackInstaller()
{
    installerHold.Reset();
    verifiedInstaller.clear();
    verifiedCommandLine.clear();
    // Whatever happens here, the pack is not needed once its entries are out.
    UniqueFile pack = std::move(packHold);
    auto fail = [this](const wchar_t* message) {
        logger.Error(message);
        status = DownloaderStatus::PackInstallFailed;
        return false;
    };

    logger.Info(L"Install QLN utility started");
    if (!IsExistingFile(PackPath())) return fail(L"QLN pack not found");

    // The catalog names the installer; it must not lead out of the work folder, and
    // whatever lies at its path before the unpacking is not this pack's.
    std::optional<std::wstring> execute = Utf8ToUtf16Strict(targetInfo.fileExecute);
    std::optional<std::wstring> parameters = Utf8ToUtf16Strict(targetInfo.fileParameter);
    std::wstring installer;
    if (execute && parameters) installer = ResolveInsideFolder(WorkFolder() + *execute, WorkFolder());
    if (installer.empty() || !RemoveLeftover(installer)) return fail(L"QLN exe not found");

    logger.Info(L"Unzip QLN pack...");
    bool unzipped = UnzipPack();
    pack.Reset();
    if (!unzipped) return fail(L"Unzip QLN pack failed");
    logger.Info(L"Unzip QLN pack successfully");

    // What is checked below is the held file, and the same file is started.
    UniqueFile hold;
    if (IsExistingFile(installer)) hold = HoldInstallerFile(installer);
    if (!hold) return fail(L"QLN exe not found");
    if (installObserver) installObserver(InstallStep::InstallerHeld);

    if (!VerifyFileSignature(installer)) return fail(L"QLN signature is not valid");
    logger.Info(L"QLN signature verified");
    if (!IsVendorSigner(GetSignerName(installer))) return fail(L"QLN signature signer is not valid");
    logger.Info(L"QLN signer verified");

    installerHold = std::move(hold);
    verifiedInstaller = installer;
    verifiedCommandLine = L"\"" + installer + L"\" " + *parameters;
    return true;
}

bool VarnexTidewireDownloader::RunVerifiedInstaller()
{
    UniqueFile hold = std::move(installerHold);
    if (!hold) {
        logger.Error(L"QLN exe not found");
        status = DownloaderStatus::PackInstallFailed;
        return false;
    }
    logger.Info(L"Launching QLN installer...");
    logger.Secret(L"param: " + verifiedCommandLine);
    StartedProcess installerProcess = StartProcess(verifiedInstaller, verifiedCommandLine, CREATE_NO_WINDOW);
    if (installObserver) installObserver(InstallStep::InstallerStarted);
    hold.Reset();
    if (!installerProcess) {
        logger.Error(L"Run QLN installer failed: " + std::to_wstring(installerProcess.error));
        status = DownloaderStatus::InstallerStartFailed;
        return false;
    }
    WaitForProcess(installerProcess);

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
        if (GetZipEntry(archive.get(), index, entry) != ZipResult::Ok) continue;
        std::wstring target = destination + entry.name;
        ClearReadOnly(target);
        ExtractZipEntry(archive.get(), index, target);
    }
    return true;
}
