/*
 * Checks signature verification, signer lookup and the vendor name test against executables found
 * below the directory that QLN_BINARY_DIR names. A table drives the three calls in the order that
 * makes sense for a caller: verify the file, read the signer's name, then judge that name. The
 * remaining tests cover failing input, the diagnostics that GetSignerName prints to standard
 * output, and the exactness of the name comparison.
 */
#include <gtest/gtest.h>

#include <string>

#include "common/Authenticode.h"
#include "tests/support/TestSupport.h"

using namespace testing_support;

namespace {

std::wstring Signed(const wchar_t* name)
{
    return Env(L"QLN_BINARY_DIR") + L"\\fixtures\\signed\\" + name;
}

struct SignatureCase {
    const wchar_t* file;
    bool valid;
    const wchar_t* signer;  // asked for only when valid
    // Stricter than valid: other.exe verifies, yet its signer is not the vendor.
    bool vendor;
};

constexpr SignatureCase kSignatureCases[] = {
    {L"unsigned.exe", false, nullptr, false},
    {L"vendor.exe", true, L"VARNEX INC.", true},
    {L"vendor-with-program-info.exe", true, L"VARNEX INC.", true},
    {L"vendor-mixed-case.exe", true, L"Varnex Inc.", true},
    {L"vendor-no-dot.exe", true, L"VARNEX INC", false},
    {L"vendor-trailing-space.exe", true, L"VARNEX INC. ", false},
    {L"other.exe", true, L"Other Publisher Ltd.", false},
    {L"vendor-tampered.exe", false, nullptr, false},
    {L"untrusted-root.exe", false, nullptr, false},
};

TEST(Authenticode, AcceptsValidSignaturesAndTheVendorOnly)
{
    for (const SignatureCase& c : kSignatureCases) {
        std::wstring path = Signed(c.file);
        // Stops the test when a fixture is absent; otherwise a missing file would pass in a row
        // that expects an invalid signature.
        ASSERT_TRUE(FileExists(path)) << Narrow(path);
        EXPECT_EQ(VerifyFileSignature(path), c.valid) << Narrow(c.file);
        // signer is null in these rows and must not reach Narrow.
        if (!c.valid) continue;
        std::wstring signer = GetSignerName(path);
        EXPECT_EQ(Narrow(signer), Narrow(c.signer)) << Narrow(c.file);
        EXPECT_EQ(IsVendorSigner(signer), c.vendor) << Narrow(c.file);
    }
}

TEST(Authenticode, MissingFileIsNeitherValidNorNamed)
{
    std::wstring path = Signed(L"no-such-file.exe");
    EXPECT_FALSE(VerifyFileSignature(path));
    testing::internal::CaptureStdout();
    EXPECT_EQ(GetSignerName(path), L"");
    std::string out = testing::internal::GetCapturedStdout();
    // rfind with position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(out.rfind("CryptQueryObject failed: ", 0), 0u) << "got: " << out;
}

TEST(GetSignerName, UnsignedFileGivesTheEmptyNameAndOneDiagnostic)
{
    testing::internal::CaptureStdout();
    EXPECT_EQ(GetSignerName(Signed(L"unsigned.exe")), L"");
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.rfind("CryptQueryObject failed: ", 0), 0u) << "got: " << out;
    // The first newline is also the last character, so exactly one line came out. Empty output
    // would give npos on both sides; the prefix check above rules that out.
    EXPECT_EQ(out.find('\n'), out.size() - 1) << "expected one line, got: " << out;
}

TEST(GetSignerName, ProgramInformationIsPrintedOnlyWhenTheSignatureCarriesIt)
{
    testing::internal::CaptureStdout();
    EXPECT_EQ(GetSignerName(Signed(L"vendor.exe")), L"VARNEX INC.");
    std::string without = testing::internal::GetCapturedStdout();
    EXPECT_EQ(without, "") << "expected no diagnostics without the attribute";

    testing::internal::CaptureStdout();
    EXPECT_EQ(GetSignerName(Signed(L"vendor-with-program-info.exe")), L"VARNEX INC.");
    std::string with = testing::internal::GetCapturedStdout();
    // The program name decodes garbled under Wine; its line and the link are what count.
    EXPECT_NE(with.find("Program Name : "), std::string::npos) << "got: " << with;
    EXPECT_NE(with.find("MoreInfo Link : https://www.example.com/quillon\n"), std::string::npos) << "got: " << with;
}

TEST(IsVendorSigner, UpperCasesAsciiOnlyAndComparesExactly)
{
    struct {
        const wchar_t* name;
        bool vendor;
    } cases[] = {
        {L"VARNEX INC.", true},
        {L"varnex inc.", true},
        {L"VaRnEx InC.", true},
        {L"VARNEX INC", false},
        {L"VARNEX INC. ", false},
        {L" VARNEX INC.", false},
        {L"VARNEX\u00A0INC.", false},
        {L"VARNEX \u0131NC.", false},  // dotless i is not an ASCII letter
        {L"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsVendorSigner(c.name), c.vendor) << Narrow(c.name);
    }
    // The length counts 11 characters for the name plus the NUL and the X. Without it the
    // constructor would stop at the NUL and yield the accepted vendor name.
    std::wstring embeddedNul(L"VARNEX INC.\0X", 13);
    EXPECT_FALSE(IsVendorSigner(embeddedNul)) << "expected a name with a NUL inside to fail";
}

}  // namespace
