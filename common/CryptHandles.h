/*
 * Tells UniqueHandle, for each handle kind, which value means none, how to test for it and which
 * function releases it. The aliases at the end are what other code uses.
 */
#pragma once
// Owners for the handle kinds of the Windows cryptography, certificate and trust APIs.
#include <windows.h>
#include <wincrypt.h>

#include "common/UniqueHandle.h"

struct CertStoreTraits {
    using Handle = HCERTSTORE;
    static Handle Invalid() { return nullptr; }
    static bool IsValid(Handle h) { return h != nullptr; }
    // Flag 0 does not force the store's memory away: a certificate context still held stays valid
    // until it is freed itself, so store and certificate may be released in either order.
    static void Close(Handle h) { ::CertCloseStore(h, 0); }
};

struct CryptMsgTraits {
    using Handle = HCRYPTMSG;
    static Handle Invalid() { return nullptr; }
    static bool IsValid(Handle h) { return h != nullptr; }
    static void Close(Handle h) { ::CryptMsgClose(h); }
};

struct CertContextTraits {
    using Handle = PCCERT_CONTEXT;
    static Handle Invalid() { return nullptr; }
    static bool IsValid(Handle h) { return h != nullptr; }
    static void Close(Handle h) { ::CertFreeCertificateContext(h); }
};

// Providers and hashes are numbers, with 0 for none.
struct CryptProviderTraits {
    using Handle = HCRYPTPROV;
    static Handle Invalid() { return 0; }
    static bool IsValid(Handle h) { return h != 0; }
    static void Close(Handle h) { ::CryptReleaseContext(h, 0); }
};

// A hash must be destroyed before its provider is released, so declare the hash owner after the
// provider owner.
struct CryptHashTraits {
    using Handle = HCRYPTHASH;
    static Handle Invalid() { return 0; }
    static bool IsValid(Handle h) { return h != 0; }
    static void Close(Handle h) { ::CryptDestroyHash(h); }
};

using UniqueCertStore = UniqueHandle<CertStoreTraits>;
using UniqueCryptMsg = UniqueHandle<CryptMsgTraits>;
using UniqueCertContext = UniqueHandle<CertContextTraits>;
using UniqueCryptProvider = UniqueHandle<CryptProviderTraits>;
using UniqueCryptHash = UniqueHandle<CryptHashTraits>;
