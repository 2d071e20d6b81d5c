/*
 * Checks in the real HKEY_CURRENT_USER hive what WriteAcceptance leaves under kEngineUiKeyPath.
 * The fixture deletes the whole key before and after each case, so a case decides for itself
 * whether the key exists when the write happens. The result is read back through StoredValue, and
 * whether the key is volatile is found out by trying to put a non-volatile subkey below it.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include "common/UniqueHandle.h"
#include "terms/Acceptance.h"

namespace {

// Each case starts from no key at all and leaves none behind.
class AcceptanceKey : public ::testing::Test {
protected:
    void SetUp() override { ::RegDeleteTreeW(HKEY_CURRENT_USER, kEngineUiKeyPath); }
    void TearDown() override { ::RegDeleteTreeW(HKEY_CURRENT_USER, kEngineUiKeyPath); }

    // The stored value, or -1 when it is missing or not a 4-byte REG_DWORD.
    static long long StoredValue()
    {
        DWORD type = 0, value = 0, size = sizeof value;
        LSTATUS rc = ::RegGetValueW(HKEY_CURRENT_USER, kEngineUiKeyPath, kAcceptValueName, RRF_RT_ANY, &type, &value,
                                    &size);
        // The size alone would not tell a string from the number: the REG_SZ "1" with its
        // terminator also takes 4 bytes, and RRF_RT_ANY lets it through.
        if (rc != ERROR_SUCCESS || type != REG_DWORD || size != 4) return -1;
        // Widened to long long, so that even a stored 0xFFFFFFFF stays distinct from -1.
        return value;
    }

    // A non-volatile subkey cannot live below a volatile key (ERROR_CHILD_MUST_BE_VOLATILE).
    static LSTATUS CreatePlainSubkey()
    {
        std::wstring path = std::wstring(kEngineUiKeyPath) + L"\\Probe";
        UniqueRegKey sub;
        LSTATUS rc = ::RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                       KEY_ALL_ACCESS, nullptr, sub.Put(), nullptr);
        // Closed before the delete, since a key with an open handle is only marked for deletion.
        // After a refused creation there is nothing to delete, so that result is not looked at.
        sub.Reset();
        ::RegDeleteKeyW(HKEY_CURRENT_USER, path.c_str());
        return rc;
    }
};

TEST_F(AcceptanceKey, MissingKeyIsCreatedVolatileWithTheValue)
{
    EXPECT_TRUE(WriteAcceptance(true));
    EXPECT_EQ(StoredValue(), 1);
    EXPECT_EQ(CreatePlainSubkey(), ERROR_CHILD_MUST_BE_VOLATILE) << "expected the key to be volatile";
}

TEST_F(AcceptanceKey, CancelAfterAcceptanceStoresZero)
{
    EXPECT_TRUE(WriteAcceptance(true));
    EXPECT_TRUE(WriteAcceptance(false));
    EXPECT_EQ(StoredValue(), 0);
}

TEST_F(AcceptanceKey, ExistingKeyKeepsItsOptionsAndOtherValues)
{
    UniqueRegKey key;
    ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, kEngineUiKeyPath, 0, nullptr, REG_OPTION_NON_VOLATILE,
                                KEY_ALL_ACCESS, nullptr, key.Put(), nullptr),
              ERROR_SUCCESS);
    DWORD status = 2;
    ::RegSetValueExW(key.Get(), L"Status", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&status), sizeof status);
    // A string under the same name is replaced by the DWORD.
    ::RegSetValueExW(key.Get(), kAcceptValueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(L"1"), 4);
    key.Reset();

    EXPECT_TRUE(WriteAcceptance(false));
    EXPECT_EQ(StoredValue(), 0);
    EXPECT_EQ(CreatePlainSubkey(), ERROR_SUCCESS) << "expected the existing non-volatile key to stay so";
    DWORD got = 0, size = sizeof got;
    EXPECT_EQ(::RegGetValueW(HKEY_CURRENT_USER, kEngineUiKeyPath, L"Status", RRF_RT_REG_DWORD, nullptr, &got, &size),
              ERROR_SUCCESS);
    EXPECT_EQ(got, 2u) << "expected the engine's status to stay";
}

}  // namespace
