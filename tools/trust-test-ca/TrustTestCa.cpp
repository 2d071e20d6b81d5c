// TrustTestCa CERT.der: adds the test root to the LocalMachine "Root" store of the
// running Wine prefix, so that HTTPS to the local support server and test signatures
// chain to a trusted root there, and nowhere else. Adding it again changes nothing.
#include <windows.h>
#include <wincrypt.h>

#include <cstdio>
#include <vector>

#include "common/CryptHandles.h"

int wmain(int argc, wchar_t** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: TrustTestCa CERT.der\n");
        return 2;
    }
    UniqueFile file(::CreateFileW(argv[1], GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    if (!file) {
        std::fprintf(stderr, "cannot open certificate: %lu\n", ::GetLastError());
        return 1;
    }
    std::vector<BYTE> der(64 * 1024);
    DWORD size = 0;
    if (!::ReadFile(file.Get(), der.data(), static_cast<DWORD>(der.size()), &size, nullptr) || size == 0) {
        std::fprintf(stderr, "cannot read certificate: %lu\n", ::GetLastError());
        return 1;
    }
    UniqueCertStore store(::CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0,
                                                        CERT_SYSTEM_STORE_LOCAL_MACHINE, L"Root"));
    if (!store) {
        std::fprintf(stderr, "cannot open the Root store: %lu\n", ::GetLastError());
        return 1;
    }
    if (!::CertAddEncodedCertificateToStore(store.Get(), X509_ASN_ENCODING, der.data(), size,
                                            CERT_STORE_ADD_REPLACE_EXISTING, nullptr)) {
        std::fprintf(stderr, "cannot add the certificate: %lu\n", ::GetLastError());
        return 1;
    }
    std::printf("test CA trusted\n");
    return 0;
}
