#pragma once
// The two checks made before another executable is started: a valid embedded Authenticode
// signature, and the vendor as its signer. Callers run VerifyFileSignature first and ask
// for the signer only when it is true. Nothing here logs.
#include <string>

// True only when the system's trust verification accepts the file (chain to a trusted
// root, file digest); no dialog, no revocation check.
bool VerifyFileSignature(const std::wstring& path);
// The simple display name of the first signer's certificate; empty on any failure.
// Diagnostics (and the publisher's program information when present) go to standard output.
std::wstring GetSignerName(const std::wstring& path);
// The name with ASCII letters upper-cased equals ExpectedSigner exactly.
bool IsVendorSigner(const std::wstring& name);
