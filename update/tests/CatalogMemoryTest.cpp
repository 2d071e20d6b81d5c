// The catalog phase when memory runs out. This program's operator new fails on demand, so
// that every allocation of a selection can be made to fail in turn.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <string>

#include "tests/support/TestSupport.h"
#include "update/VarnexTidewireDownloader.h"
#include "update/tests/UpdateTestSupport.h"

namespace {

// Counts allocations down while positive; the one that brings it to 0 fails.
long gAllocationsBeforeFailure = -1;

}  // namespace

void* operator new(std::size_t size)
{
    if (gAllocationsBeforeFailure > 0 && --gAllocationsBeforeFailure == 0) {
        gAllocationsBeforeFailure = -1;
        throw std::bad_alloc();
    }
    if (void* block = std::malloc(size ? size : 1)) return block;
    throw std::bad_alloc();
}

void operator delete(void* block) noexcept
{
    std::free(block);
}

void operator delete(void* block, std::size_t) noexcept
{
    std::free(block);
}

using namespace testing_support;
using namespace update_testing;

namespace {

TEST(CatalogMemory, AFailedAllocationAnywhereInTheSelectionGivesNoTargetAndStatus15)
{
    std::wstring dir = MakeScratchDirectory(L"catalog-memory");
    std::string items;
    for (int i = 0; i < 20; ++i)
        items += "<Item" + std::to_string(i) + R"( Title="Quillon"><HASH>AB</HASH><FileExecute>Setup.exe</FileExecute>)"
                 R"(<FileParameter>/s</FileParameter><File OS="Win10" Size="1">ten.zip</File></Item)" +
                 std::to_string(i) + ">";
    items += R"(<Last Title="Quillon"><FileExecute>Setup.exe</FileExecute><FileParameter>/s</FileParameter>)"
             R"(<File OS="Win11">eleven.zip</File></Last>)";
    std::string catalog =
        R"(<Tidewire><Download URL="S"><S>https://dl.example/</S></Download><Utility>)" + items + "</Utility></Tidewire>";

    int failedRuns = 0;
    for (long failing = 1;; ++failing) {
        TestLog log;
        VarnexTidewireDownloader d(L"Board", L"Win11", dir, L"Quillon", log.Get());
        ::CreateDirectoryW(d.WorkFolder().c_str(), nullptr);
        ASSERT_TRUE(WriteFileBytes(d.CatalogPath(), catalog));

        gAllocationsBeforeFailure = failing;
        bool found = d.ParseCatalog();
        bool allocationFailed = gAllocationsBeforeFailure == -1;
        gAllocationsBeforeFailure = -1;

        if (!allocationFailed) {
            EXPECT_TRUE(found) << "expected the run without a failed allocation to find the target";
            EXPECT_EQ(d.targetInfo.url, "https://dl.example/eleven.zip");
            break;
        }
        // A failed log line is dropped and the selection goes on; any other failure ends it.
        if (found) {
            EXPECT_EQ(d.targetInfo.url, "https://dl.example/eleven.zip") << "allocation " << failing;
            continue;
        }
        ++failedRuns;
        EXPECT_EQ(d.status, DownloaderStatus::CatalogInvalid) << "allocation " << failing;
        EXPECT_FALSE(d.targetInfo.IsPresent()) << "allocation " << failing;
        EXPECT_TRUE(d.selectionRecord.empty()) << "a scan cut short records no decision; allocation " << failing;
    }
    EXPECT_GT(failedRuns, 0) << "expected some failed allocations to end the selection";
    RemoveTree(dir);
}

}  // namespace
