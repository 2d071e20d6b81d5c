// The access primitives on the simulated board, access by access.
#include <gtest/gtest.h>

#include "firmware/BoardAccess.h"
#include "firmware/HwAccess.h"
#include "firmware/tests/ExpectedAccesses.h"
#include "firmware/tests/SimulatedBus.h"

namespace {

using sim::Expected;
using sim::SimulatedBus;

// Checks the log and the violations separately, since a sequence can match what the test expects
// and still break a board protocol. Both checks are non-fatal, so one run reports both.
void ExpectCleanRun(const SimulatedBus& bus, const Expected& expected, const std::string& what) {
    const std::string difference = sim::CompareAccesses(bus.Log(), expected);
    EXPECT_TRUE(difference.empty()) << what << ": " << difference;
    for (const std::string& v : bus.Violations()) ADD_FAILURE() << what << ": " << v;
}

// Each call opens and closes its own cycle, yet the device chosen by the first one still applies
// to the read and the write: the selection outlives the exit key.
TEST(SioAccess, EachRegisterAccessIsOneFramedConfigurationCycle) {
    // The primitives take no bus argument, so the simulated bus has to exist before the first
    // access.
    SimulatedBus bus(sim::PatternedBoard(false));
    SioSelectDevice(0x0A);
    const UINT8 value = SioRead(0xE7);
    SioWrite(0xEB, 0x3C);

    ExpectCleanRun(bus,
                   Expected()
                       .Out8(0x2E, 0x87).Out8(0x2E, 0x87).Out8(0x2E, 0x07).Out8(0x2F, 0x0A).Out8(0x2E, 0xAA)
                       .Out8(0x2E, 0x87).Out8(0x2E, 0x87).Out8(0x2E, 0xE7).In8(0x2F, 0x6B).Out8(0x2E, 0xAA)
                       .Out8(0x2E, 0x87).Out8(0x2E, 0x87).Out8(0x2E, 0xEB).Out8(0x2F, 0x3C).Out8(0x2E, 0xAA),
                   "select, read, write");
    EXPECT_EQ(value, 0x6B) << "expected SioRead to return the register of device 0x0A";
    EXPECT_EQ(bus.State().sioDevice[0x0A][0xEB], 0x3C) << "expected the write to reach device 0x0A";
}

// Both calls must repeat the whole setup, because neither may assume that device 0x0B is still
// selected or that the window is still decoded.
TEST(PageWindow, ReadAndWriteSetUpDevice0BAndFramePage2) {
    SimulatedBus bus(sim::PatternedBoard(false));
    const UINT8 value = HwPageRead(0x69);
    HwPageWrite(0x62, 0x81);

    // Spelled out port by port instead of using Expected's own page helpers, so that a mistake in
    // those cannot hide here. Four cycles of five accesses and three window writes make 23; the
    // data access and the closing 0xFF bring each call to 25. Registers 0x60 and 0x61 receive the
    // high and low byte of the window address 0x0A20.
    auto prologue = [](Expected& e, UINT8 reg) -> Expected& {
        return e.Out8(0x2E, 0x87).Out8(0x2E, 0x87).Out8(0x2E, 0x07).Out8(0x2F, 0x0B).Out8(0x2E, 0xAA)
            .Out8(0x2E, 0x87).Out8(0x2E, 0x87).Out8(0x2E, 0x30).Out8(0x2F, 0x01).Out8(0x2E, 0xAA)
            .Out8(0x2E, 0x87).Out8(0x2E, 0x87).Out8(0x2E, 0x60).Out8(0x2F, 0x0A).Out8(0x2E, 0xAA)
            .Out8(0x2E, 0x87).Out8(0x2E, 0x87).Out8(0x2E, 0x61).Out8(0x2F, 0x20).Out8(0x2E, 0xAA)
            .Out8(0x0A20, 0xFF).Out8(0x0A20, 0x02).Out8(0x0A21, reg);
    };
    Expected e;
    prologue(e, 0x69).In8(0x0A22, 0x3A).Out8(0x0A20, 0xFF);
    prologue(e, 0x62).Out8(0x0A22, 0x81).Out8(0x0A20, 0xFF);
    ExpectCleanRun(bus, e, "page read then page write");
    EXPECT_EQ(value, 0x3A) << "expected HwPageRead to return page-2 register 0x69";
    EXPECT_EQ(bus.State().page[2][0x62], 0x81) << "expected HwPageWrite to reach page-2 register 0x62";
    // Callers depend on this side effect being known: ApplySetup327 has to select device 0x0A
    // again before it touches register 0xE0.
    EXPECT_EQ(bus.State().sioGlobal[0x07], 0x0B) << "expected device 0x0B to stay selected";
}

// value is the argument given to CmosWrite and written the byte expected at port 0x71; they differ
// only where the conversion changes the number.
struct CmosCase {
    const char* name;
    UINT8 index;
    UINT8 value;
    UINT8 written;
};

// Index 9 and below are the RTC time fields, which hold BCD.
constexpr CmosCase kCmosCases[] = {
    {"hour 23 becomes BCD", 0x05, 23, 0x23},
    {"second 0 stays 0", 0x01, 0, 0x00},
    {"minute 7 has no tens", 0x03, 7, 0x07},
    {"index 9 is still a time field", 0x09, 59, 0x59},
    {"index 10 is written as given", 0x0A, 23, 23},
    {"register B is written as given", 0x0B, 0x26, 0x26},
};

TEST(CmosWrite, WritesTheIndexWithNmiDisabledAndTimeFieldsInBcd) {
    // A fresh bus per case keeps each log down to one index/data pair. For the first case, index
    // 0x05 goes out as 0x85 and 23 as 0x23, two tens and three ones.
    for (const CmosCase& c : kCmosCases) {
        SimulatedBus bus(sim::PatternedBoard(false));
        CmosWrite(c.index, c.value);
        ExpectCleanRun(bus, Expected().Out8(0x70, static_cast<UINT8>(c.index | 0x80)).Out8(0x71, c.written), c.name);
    }
}

// The bus's own checks are what stand behind "no violation" in every other test.
TEST(SimulatedBus, ReportsAccessesThatBreakTheBoardProtocols) {
    struct Case {
        const char* name;
        void (*run)();
    };
    // Lambdas without captures convert to the plain function pointer in Case. The open cycle is a
    // valid beginning that merely stops, so it can only be noticed once the violations are asked
    // for.
    const Case cases[] = {
        {"data port outside a cycle", [] { IoWrite8(0x2F, 0x01); }},
        {"cycle left open", [] { IoWrite8(0x2E, 0x87); IoWrite8(0x2E, 0x87); IoWrite8(0x2E, 0x30); }},
        {"page window before device 0x0B decodes it", [] { (void)IoRead8(0x0A22); }},
        {"RTC index with NMI enabled", [] { IoWrite8(0x70, 0x0B); }},
        {"16-bit access to an 8-bit register", [] { (void)IoRead16(0x804); }},
        {"memory nobody answers", [] { (void)MmioRead8(0xFED80000); }},
    };
    // Passes on any violation, without checking which one was reported. Each case needs its own
    // bus, or an earlier violation would satisfy a later case.
    for (const Case& c : cases) {
        SimulatedBus bus(sim::PatternedBoard(false));
        c.run();
        EXPECT_FALSE(bus.Violations().empty()) << c.name << ": expected a violation, got none";
    }
}

}  // namespace
