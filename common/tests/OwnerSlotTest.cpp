/*
 * Checks an owner slot that holds one object, and a handle wrapper driven by a traits class.
 * Replacing and clearing a slot is followed in process with a live-object counter. The exit order
 * needs a separate probe process, whose destructors write to a file that is read once the process
 * has ended. The handle test uses a fake int handle whose close function counts its calls.
 */
#include <gtest/gtest.h>

#include "common/OwnerSlot.h"
#include "common/UniqueHandle.h"
#include "tests/support/TestSupport.h"

using namespace testing_support;

namespace {

int gAlive = 0;
struct Counted {
    explicit Counted(int v) : value(v) { ++gAlive; }
    ~Counted() { --gAlive; }
    int value;
};

TEST(OwnerSlot, InstallingANewObjectDestroysTheOldOne)
{
    using Slot = OwnerSlot<Counted>;
    EXPECT_EQ(Slot::Get(), nullptr);
    Slot::Emplace(1);
    Slot::Emplace(2);
    EXPECT_EQ(gAlive, 1);
    EXPECT_EQ(Slot::Get()->value, 2);
    Slot::Clear();
    EXPECT_EQ(gAlive, 0);
}

TEST(OwnerSlot, NormalExitDestroysInReverseOrderOfCreation)
{
    std::wstring dir = MakeScratchDirectory(L"owner-slot");
    std::wstring record = dir + L"order.txt";
    std::wstring probe = Env(L"QLN_BINARY_DIR") + L"\\common\\tests\\OwnerSlotExitProbe.exe";
    // Both paths are quoted so that a blank in either still leaves the probe with exactly one
    // argument; otherwise it exits with 2.
    std::wstring command = L"\"" + probe + L"\" \"" + record + L"\"";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    ASSERT_TRUE(::CreateProcessW(probe.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        << ::GetLastError();
    UniqueKernelHandle process(pi.hProcess), thread(pi.hThread);
    ASSERT_EQ(::WaitForSingleObject(process.Get(), 30000), WAIT_OBJECT_0);
    DWORD code = 1;
    ::GetExitCodeProcess(process.Get(), &code);
    EXPECT_EQ(code, 0u);
    // The replaced object writes before the bar, while main still runs; the other three follow
    // after the return, newest first.
    EXPECT_EQ(ReadFileBytes(record), "logger-old | controller images logger ");
    RemoveTree(dir);
}

struct CountingTraits {
    using Handle = int;
    static int closed;
    static Handle Invalid() { return -1; }
    static bool IsValid(Handle h) { return h >= 0; }
    // Overwrites the last error on purpose, so the wrapper has to restore the value set before.
    static void Close(Handle) { ++closed; ::SetLastError(ERROR_INVALID_HANDLE); }
};
int CountingTraits::closed = 0;

TEST(UniqueHandle, ClosesOnceAndKeepsTheCallersLastError)
{
    CountingTraits::closed = 0;
    {
        UniqueHandle<CountingTraits> a(3);
        UniqueHandle<CountingTraits> b(std::move(a));
        EXPECT_FALSE(a);
        EXPECT_TRUE(b);
        ::SetLastError(ERROR_FILE_NOT_FOUND);
    }
    EXPECT_EQ(CountingTraits::closed, 1);
    EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

    UniqueHandle<CountingTraits> c(4);
    EXPECT_EQ(c.Release(), 4);
    c.Reset();
    EXPECT_EQ(CountingTraits::closed, 1);
}

}  // namespace
