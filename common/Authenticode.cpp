/*
 * Asks the system whether a file's embedded signature is trusted, and separately reads who signed
 * it. VerifyFileSignature gives only a yes or no; GetSignerName opens the signature again, finds
 * the signer's certificate and returns its display name, which IsVendorSigner compares with the
 * expected one. The two file checks share no state, so a signer name by itself says nothing about
 * trust.
 */
#include "common/Authenticode.h"

#include <windows.h>
#include <softpub.h>
#include <wincrypt.h>
#include <wintrust.h>

#include <cstdio>
#include <memory>
#include <new>
#include <string>
#include <string_view>

#include "common/Constants.h"
#include "common/CryptHandles.h"
#include "common/Utf.h"

namespace {

// The verification state of WinVerifyTrust is not a handle: it is released by calling
// again with the close action.
class TrustState {
public:
    // Keeps references, not copies: the close call must get the same structure that the verify
    // call filled in, so both objects have to outlive this one.
    TrustState(GUID& actionId, WINTRUST_DATA& trustData) : action(actionId), data(trustData) {}
    ~TrustState()
    {
        // The closing call may change the thread's last error, so the value from before it is put
        // back for the caller.
        DWORD kept = ::GetLastError();
        data.dwStateAction = WTD_STATEACTION_CLOSE;
        ::WinVerifyTrust(nullptr, &action, &data);
        ::SetLastError(kept);
    }
    TrustState(const TrustState&) = delete;
    TrustState& operator=(const TrustState&) = delete;

private:
    GUID& action;
    WINTRUST_DATA& data;
};

void PrintLine(std::string_view text)
{
    // A string_view need not end in a null, so the length is passed explicitly.
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// Reads the thread's last error itself, so call it directly after the failing function, before
// anything else can change the number.
void PrintFailure(std::string_view what)
{
    PrintLine(std::string(what) + std::to_string(::GetLastError()));
}

// A zero-filled buffer; empty on allocation failure instead of throwing.
std::unique_ptr<BYTE[]> AllocateZeroed(DWORD size)
{
    return std::unique_ptr<BYTE[]>(new (std::nothrow) BYTE[size]());
}

// SPC_LINK is a union selected by dwLinkChoice, so only the member that matches may be read. Other
// kinds of link, and a null link, give null. The text still belongs to the decoded buffer.
const wchar_t* LinkText(const SPC_LINK* link)
{
    if (!link) return nullptr;
    if (link->dwLinkChoice == SPC_URL_LINK_CHOICE) return link->pwszUrl;
    if (link->dwLinkChoice == SPC_FILE_LINK_CHOICE) return link->pwszFile;
    return nullptr;
}

// The publisher's program information is reported for the record only.
void PrintProgramInformation(const CMSG_SIGNER_INFO& signer)
{
    for (DWORD i = 0; i < signer.AuthAttrs.cAttr; ++i) {
        const CRYPT_ATTRIBUTE& attribute = signer.AuthAttrs.rgAttr[i];
        // Wrapping the identifier in a string_view compares the characters; a plain != would
        // compare two pointers.
        if (std::string_view(attribute.pszObjId) != SPC_SP_OPUS_INFO_OBJID) continue;
        if (attribute.cValue == 0) return;
        const CRYPT_ATTR_BLOB& value = attribute.rgValue[0];
        // The first decode call has no buffer and only reports the size needed; the second one
        // fills a buffer of that size.
        DWORD size = 0;
        if (!::CryptDecodeObject(X509_ASN_ENCODING | PKCS_7_ASN_ENCODING, SPC_SP_OPUS_INFO_OBJID, value.pbData,
                                 value.cbData, 0, nullptr, &size)) {
            PrintFailure("CryptDecodeObject failed: ");
            return;
        }
        std::unique_ptr<BYTE[]> buffer = AllocateZeroed(size);
        if (!buffer) {
            PrintLine("Unable to allocate memory for Publisher Info");
            return;
        }
        if (!::CryptDecodeObject(X509_ASN_ENCODING | PKCS_7_ASN_ENCODING, SPC_SP_OPUS_INFO_OBJID, value.pbData,
                                 value.cbData, 0, buffer.get(), &size)) {
            PrintFailure("CryptDecodeObject failed: ");
            return;
        }
        // The decoded structure points at strings inside the same buffer, so the buffer must live
        // until the last line is printed.
        const auto* info = reinterpret_cast<const SPC_SP_OPUS_INFO*>(buffer.get());
        if (info->pwszProgramName) PrintLine("Program Name : " + Utf16ToUtf8(info->pwszProgramName));
        if (const wchar_t* link = LinkText(info->pPublisherInfo)) PrintLine("Publisher Link : " + Utf16ToUtf8(link));
        if (const wchar_t* link = LinkText(info->pMoreInfo)) PrintLine("MoreInfo Link : " + Utf16ToUtf8(link));
        return;
    }
}

}  // namespace

bool VerifyFileSignature(const std::wstring& path)
{
    WINTRUST_FILE_INFO file = {};
    file.cbStruct = sizeof file;
    file.pcwszFilePath = path.c_str();

    WINTRUST_DATA data = {};
    data.cbStruct = sizeof data;
    data.dwUIChoice = WTD_UI_NONE;
    data.fdwRevocationChecks = WTD_REVOKE_NONE;
    data.dwUnionChoice = WTD_CHOICE_FILE;
    data.pFile = &file;
    data.dwStateAction = WTD_STATEACTION_VERIFY;

    GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
    LONG result = ::WinVerifyTrust(nullptr, &action, &data);
    // Created after the verify call whatever its result, because the state has to be closed after
    // a refusal too. Being declared after data and action, it is destroyed before them.
    TrustState state(action, data);
    return result == 0;
}

std::wstring GetSignerName(const std::wstring& path)
{
    UniqueCertStore store;
    UniqueCryptMsg message;
    DWORD encoding = 0, contentType = 0, formatType = 0;
    // Accepts only a signature embedded in the file. A file signed solely through a separate
    // system catalog fails here and yields an empty name.
    if (!::CryptQueryObject(CERT_QUERY_OBJECT_FILE, path.c_str(), CERT_QUERY_CONTENT_FLAG_PKCS7_SIGNED_EMBED,
                            CERT_QUERY_FORMAT_FLAG_BINARY, 0, &encoding, &contentType, &formatType, store.Put(),
                            message.Put(), nullptr)) {
        PrintFailure("CryptQueryObject failed: ");
        return {};
    }

    DWORD signerSize = 0;
    // Index 0 selects the first signer. As with decoding, a null buffer asks for the size first.
    if (!::CryptMsgGetParam(message.Get(), CMSG_SIGNER_INFO_PARAM, 0, nullptr, &signerSize)) {
        PrintFailure("CryptMsgGetParam failed: ");
        return {};
    }
    std::unique_ptr<BYTE[]> signerBuffer = AllocateZeroed(signerSize);
    if (!signerBuffer) {
        PrintLine("Unable to allocate memory for Signer Info");
        return {};
    }
    if (!::CryptMsgGetParam(message.Get(), CMSG_SIGNER_INFO_PARAM, 0, signerBuffer.get(), &signerSize)) {
        PrintFailure("CryptMsgGetParam failed: ");
        return {};
    }
    // Issuer and serial number point into signerBuffer, which therefore has to stay alive until
    // the certificate search is done.
    const auto* signer = reinterpret_cast<const CMSG_SIGNER_INFO*>(signerBuffer.get());

    PrintProgramInformation(*signer);

    // CERT_FIND_SUBJECT_CERT matches on issuer and serial number alone, so the other fields can
    // stay zero.
    CERT_INFO wanted = {};
    wanted.Issuer = signer->Issuer;
    wanted.SerialNumber = signer->SerialNumber;
    UniqueCertContext certificate(::CertFindCertificateInStore(store.Get(), X509_ASN_ENCODING | PKCS_7_ASN_ENCODING,
                                                               0, CERT_FIND_SUBJECT_CERT, &wanted, nullptr));
    if (!certificate) {
        PrintFailure("CertFindCertificateInStore failed: ");
        return {};
    }

    // The length counts the terminating null. A certificate without such a name gives length 1 and
    // so an empty result, which IsVendorSigner refuses.
    DWORD length = ::CertGetNameStringW(certificate.Get(), CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, nullptr, 0);
    if (length == 0) {
        PrintLine("CertGetNameString failed");
        return {};
    }
    std::unique_ptr<wchar_t[]> name(new (std::nothrow) wchar_t[length]());
    if (!name) {
        PrintLine("Unable to allocate memory for subject name");
        return {};
    }
    if (::CertGetNameStringW(certificate.Get(), CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, name.get(), length) == 0) {
        PrintLine("CertGetNameString failed");
        return {};
    }
    // Building from the pointer stops at the terminator, so the counted null does not become part
    // of the name.
    return std::wstring(name.get());
}

bool IsVendorSigner(const std::wstring& name)
{
    // Only a to z are changed, independent of the locale; an accented letter stays as it is.
    // Nothing is trimmed, so an extra space or a missing full stop makes the comparison fail.
    std::wstring upper = name;
    for (wchar_t& c : upper)
        if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
    return upper == ExpectedSigner;
}
