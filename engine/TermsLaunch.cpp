/*
 * Finds the terms program in the system directory, checks its signature and signer, clears any
 * earlier answer, then starts it and waits for its end. Finished says only that the program ran;
 * the answer itself is read from the status store by the caller.
 */
#include <windows.h>

#include "common/Authenticode.h"
#include "common/Logger.h"
#include "common/Paths.h"
#include "common/Process.h"
#include "engine/UICore.h"

namespace {

// CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT
constexpr DWORD kTermsCreationFlags = 0x08000400;

bool PathExists(const std::wstring& path)
{
    return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace

std::wstring TermsProgramPath(const RegistryNames& names)
{
    // The folder name is appended without a separator, so the directory path has to end with a
    // backslash.
    return GetSystemDirectoryPath() + names.driverFolderName + L"\\QuillonTC.exe";
}

TermsLaunchResult UICore::RunTermsProgram()
{
    // The variant does not matter for this path: the driver folder is the same for each.
    std::wstring path = TermsProgramPath(MakeRegistryNames(2));
    logger.Secret(L"QLN TC path: " + path);
    if (!PathExists(path)) {
        logger.Error(L"QLN TC not found");
        return TermsLaunchResult::NotFound;
    }
    if (!VerifyFileSignature(path)) {
        logger.Error(L"QLN TC signature is not valid");
        return TermsLaunchResult::SignatureInvalid;
    }
    logger.Info(L"QLN TC signature verified");
    // The signer's name is looked at only after the signature itself has verified.
    if (!IsVendorSigner(GetSignerName(path))) {
        logger.Error(L"QLN TC signature signer is not valid");
        return TermsLaunchResult::SignerInvalid;
    }
    logger.Info(L"QLN TC signer verified");

    // The terms program writes nothing when it is closed without a button: only an
    // answer given in this run may count.
    if (!store.ResetTermsAcceptance()) {
        logger.ErrorWithLastError(L"Reset QLN TC acceptance failed");
        return TermsLaunchResult::StartFailed;
    }
    StartedProcess terms = StartProcess(path, L"", kTermsCreationFlags);
    if (!terms) {
        logger.Error(L"Run QLN TC failed: " + std::to_wstring(terms.error));
        return TermsLaunchResult::StartFailed;
    }
    WaitForProcess(terms);
    return TermsLaunchResult::Finished;
}
