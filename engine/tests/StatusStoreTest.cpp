// The status store against the real registry key HKCU\SOFTWARE\QLNEngineUI (the tests
// hold the QLNEngineUIKey lock). Whether a key is volatile shows under Wine: a
// non-volatile subkey cannot be created below a volatile key (error 1021).
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "common/UniqueHandle.h"
#include "engine/StatusStore.h"

namespace {

// Spelled out instead of taken from EngineKeyPath, so a change of the key's name makes the tests
// fail.
const wchar_t* const kKey = L"SOFTWARE\\QLNEngineUI";

// RegDeleteKeyW refuses a key that still has subkeys, so the tree is emptied first. The results
// are ignored because the key is often not there.
void DeleteEngineKey()
{
    ::RegDeleteTreeW(HKEY_CURRENT_USER, kKey);
    ::RegDeleteKeyW(HKEY_CURRENT_USER, kKey);
}

bool KeyExists()
{
    UniqueRegKey key;
    return ::RegOpenKeyExW(HKEY_CURRENT_USER, kKey, 0, KEY_READ, key.Put()) == ERROR_SUCCESS;
}

// Tries to create a non-volatile subkey and looks for the one error that a volatile parent gives.
// A missing key also returns false, so a false result alone does not prove that a non-volatile key
// exists.
bool KeyIsVolatile()
{
    UniqueRegKey key;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, kKey, 0, KEY_ALL_ACCESS, key.Put()) != ERROR_SUCCESS) return false;
    UniqueRegKey child;
    LSTATUS rc = ::RegCreateKeyExW(key.Get(), L"probe", 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                                   child.Put(), nullptr);
    // The probe succeeded, so the key is not volatile; the subkey is removed to leave the key as
    // it was.
    if (rc == ERROR_SUCCESS) ::RegDeleteKeyW(key.Get(), L"probe");
    return rc == ERROR_CHILD_MUST_BE_VOLATILE;
}

// Type and bytes of a value as they are stored.
struct Stored {
    DWORD type = REG_NONE;
    std::vector<BYTE> bytes;
    // Tells a missing value from a stored one that has no bytes.
    bool found = false;
};

Stored ReadRaw(const wchar_t* name)
{
    Stored stored;
    BYTE buffer[64] = {};
    // Goes in as the buffer's capacity and comes back as the number of bytes stored; a value
    // longer than 64 bytes is reported as not found.
    DWORD size = sizeof buffer;
    // Any type is accepted and expandable strings stay unexpanded, so the result shows what was
    // written and not a converted form.
    if (::RegGetValueW(HKEY_CURRENT_USER, kKey, name, RRF_RT_ANY | RRF_NOEXPAND, &stored.type, buffer, &size) ==
        ERROR_SUCCESS) {
        stored.found = true;
        stored.bytes.assign(buffer, buffer + size);
    }
    return stored;
}

// Writes a value the way another component could, creating the key volatile if it is missing. A
// failed ASSERT leaves only this function; the calling test goes on.
void Preset(const wchar_t* name, DWORD type, const void* data, DWORD size)
{
    UniqueRegKey key;
    ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, REG_OPTION_VOLATILE, KEY_ALL_ACCESS, nullptr,
                                key.Put(), nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(::RegSetValueExW(key.Get(), name, 0, type, static_cast<const BYTE*>(data), size), ERROR_SUCCESS);
}

// Gives each test a registry without the engine's key. Deleting before the test as well as after
// it keeps leftovers of an aborted run from counting.
class StatusStoreTest : public ::testing::Test {
protected:
    void SetUp() override { DeleteEngineKey(); }
    void TearDown() override { DeleteEngineKey(); }
    StatusStore store{MakeRegistryNames(2)};
};

// The reads come first, on a missing key, because they must answer false without creating it. Only
// the write may do that.
TEST_F(StatusStoreTest, FirstWriteCreatesTheKeyVolatileWithAFourByteDword)
{
    EXPECT_FALSE(store.IsBrevlinInstalled());
    EXPECT_FALSE(store.IsTermsAccepted());
    EXPECT_FALSE(KeyExists()) << "reading must not create the key";

    EXPECT_TRUE(store.WriteStatus(EngineStatus::WaitingForNetwork));
    EXPECT_TRUE(KeyIsVolatile());
    Stored status = ReadRaw(L"Status");
    EXPECT_EQ(status.type, static_cast<DWORD>(REG_DWORD));
    // A REG_DWORD is stored with its lowest byte first, so WaitingForNetwork, 2, reads as 2, 0, 0,
    // 0.
    EXPECT_EQ(status.bytes, (std::vector<BYTE>{2, 0, 0, 0}));

    EXPECT_TRUE(store.WriteStatus(EngineStatus::UtilityDone));
    EXPECT_EQ(ReadRaw(L"Status").bytes, (std::vector<BYTE>{20, 0, 0, 0}));
}

// The volatile option takes effect only when a key is created, so writing into an existing
// non-volatile key must work and leave it non-volatile.
TEST_F(StatusStoreTest, AnExistingKeyKeepsItsOptions)
{
    UniqueRegKey key;
    ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                                key.Put(), nullptr),
              ERROR_SUCCESS);
    key.Reset();
    EXPECT_TRUE(store.WriteStatus(EngineStatus::ConfigInvalid));
    EXPECT_FALSE(KeyIsVolatile());
    EXPECT_EQ(ReadRaw(L"Status").bytes, (std::vector<BYTE>{1, 0, 0, 0}));
}

// How other components may have left a value, and what the store makes of it.
struct StoredValueCase {
    const char* name;
    DWORD type;
    std::vector<BYTE> bytes;
    // Whether the store should read the value as true.
    bool counts;
};

// The case 0x80000000 would fail if the value were tested as a signed number greater than zero.
// The last three hold a 1 in their first byte or character but have the wrong type, so they must
// not count.
const StoredValueCase kStoredValueCases[] = {
    {"DWORD 0", REG_DWORD, {0, 0, 0, 0}, false},
    {"DWORD 1", REG_DWORD, {1, 0, 0, 0}, true},
    {"DWORD 2", REG_DWORD, {2, 0, 0, 0}, true},
    {"DWORD 0x80000000", REG_DWORD, {0, 0, 0, 0x80}, true},
    {"string \"1\"", REG_SZ, {'1', 0, 0, 0}, false},
    {"QWORD 1", REG_QWORD, {1, 0, 0, 0, 0, 0, 0, 0}, false},
    {"binary of four bytes", REG_BINARY, {1, 0, 0, 0}, false},
};

TEST_F(StatusStoreTest, OnlyANonZeroDwordCountsForBrevlinAndForTheTerms)
{
    for (const StoredValueCase& c : kStoredValueCases) {
        for (const wchar_t* name : {L"BrevlinStatus", L"AcceptTC"}) {
            // Starting without the key each time means that neither an earlier case nor the other
            // value name can influence the result.
            DeleteEngineKey();
            Preset(name, c.type, c.bytes.data(), static_cast<DWORD>(c.bytes.size()));
            bool got = std::wstring(name) == L"AcceptTC" ? store.IsTermsAccepted() : store.IsBrevlinInstalled();
            EXPECT_EQ(got, c.counts) << c.name << " in " << (name[0] == L'A' ? "AcceptTC" : "BrevlinStatus");
        }
    }
}

TEST_F(StatusStoreTest, ResetOfTheAcceptanceCreatesTheKeyVolatileAndStoresZero)
{
    EXPECT_TRUE(store.ResetTermsAcceptance());
    EXPECT_TRUE(KeyIsVolatile());
    Stored accept = ReadRaw(L"AcceptTC");
    EXPECT_EQ(accept.type, static_cast<DWORD>(REG_DWORD));
    EXPECT_EQ(accept.bytes, (std::vector<BYTE>{0, 0, 0, 0}));

    DWORD one = 1;
    // Stands for an acceptance left by an earlier run, which the second reset has to overwrite.
    Preset(L"AcceptTC", REG_DWORD, &one, sizeof one);
    EXPECT_TRUE(store.IsTermsAccepted());
    EXPECT_TRUE(store.ResetTermsAcceptance());
    EXPECT_FALSE(store.IsTermsAccepted());
}

// HKEY_CURRENT_USER of this process redirected to a key that was deleted while still
// open: the registry refuses every new subkey and value below it (ERROR_KEY_DELETED).
class DeletedCurrentUser {
public:
    // The handle stays open across the deletion, so it now refers to a key marked as deleted.
    // Redirecting HKEY_CURRENT_USER to it makes the store's own writes fail without changing the
    // store.
    DeletedCurrentUser()
    {
        ::RegCreateKeyExW(HKEY_CURRENT_USER, kSandbox, 0, nullptr, REG_OPTION_VOLATILE, KEY_ALL_ACCESS, nullptr,
                          &sandbox, nullptr);
        ::RegDeleteKeyW(HKEY_CURRENT_USER, kSandbox);
        overridden = sandbox && ::RegOverridePredefKey(HKEY_CURRENT_USER, sandbox) == ERROR_SUCCESS;
    }
    // Passing null restores the normal mapping. As a local of the test body, the object is
    // destroyed before TearDown, which therefore works on the real registry again.
    ~DeletedCurrentUser()
    {
        ::RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
        if (sandbox) ::RegCloseKey(sandbox);
    }
    bool Active() const { return overridden; }

private:
    static constexpr const wchar_t* kSandbox = L"SOFTWARE\\QLNEngineUITestDeleted";
    HKEY sandbox = nullptr;
    bool overridden = false;
};

TEST_F(StatusStoreTest, AResetThatTheRegistryRefusesLeavesTheRegistrysErrorAsTheLastError)
{
    DeletedCurrentUser sandbox;
    // Without the redirection the store would write to the real key and succeed, so the test stops
    // here.
    ASSERT_TRUE(sandbox.Active());
    ::SetLastError(0xdeadbeef);
    EXPECT_FALSE(store.ResetTermsAcceptance());
    // The last error was set to an unrelated number beforehand, so this value can only come from
    // the failed reset.
    EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_KEY_DELETED));
    EXPECT_FALSE(store.WriteStatus(EngineStatus::WaitingForNetwork));
}

// The expected names are literals because other components look for exactly these; comparing two
// variants with each other would miss a change made to both.
TEST(RegistryNames, VariantsDifferOnlyInTheProductName)
{
    RegistryNames two = MakeRegistryNames(2);
    EXPECT_EQ(MakeRegistryNames(1).productName, L"Varnex Quillon");
    EXPECT_EQ(two.productName, L"Quillon");
    // Variants other than 1 and 2 get an empty product name, not an error.
    EXPECT_EQ(MakeRegistryNames(3).productName, L"");
    EXPECT_EQ(MakeRegistryNames(0).productName, L"");
    for (int variant : {1, 3}) {
        RegistryNames other = MakeRegistryNames(variant);
        other.productName = two.productName;
        EXPECT_EQ(std::vector<std::wstring>({other.serviceName, other.uiKeyName, other.driverFolderName,
                                             other.statusValueName, other.brevlinStatusValueName,
                                             other.brevlinUninstallKeyName, other.engineName}),
                  std::vector<std::wstring>({L"QLNEngineSvc", L"QLNEngineUI", L"QLNNetDrivers", L"Status",
                                             L"BrevlinStatus", L"{3C1F7A20-5D4B-4E8A-9B6C-2F0E1D7A4B95}_is1",
                                             L"QLNEngine"}))
            << "variant " << variant;
    }
}

}  // namespace
