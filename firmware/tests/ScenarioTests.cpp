// The driver as the platform runs it: the real entry point against fake PI tables, then
// the handlers it registered, each on the simulated board. Every scenario states the
// entry's result, what it registered, how it read the setup variable, and the exact
// access sequence of the entry and of every handler call. Each scenario runs on a
// patterned board and on its complement, so every bit that is set, cleared or kept is
// seen starting from both values.
#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "firmware/SleepWakeSmm.h"
#include "firmware/tests/ExpectedAccesses.h"
#include "firmware/tests/FakeFirmware.h"
#include "firmware/tests/SimulatedBus.h"

namespace {

using fake::Dispatcher;
using fake::FirmwareConfig;
using fake::Registration;
using fake::SetupVariable;
using fake::VariableTable;
using sim::BoardState;
using sim::Expected;

// ---- Expected access fragments, named for their effect on the board ----

void NoAccess(Expected&, BoardState&) {}

// In each update the last two arguments read as the bits to keep and the bits to set: 0xFF with
// 0x01 keeps the register and sets bit 0. The state is passed by reference from fragment to
// fragment, so their order matters as much as their content.
void ActivateStandbyDevice(Expected& e, BoardState& s) {
    e.SioSelect(0x0D).SioUpdate(s, 0x0D, 0x30, 0xFF, 0x01);
}

// Entry, by byte 477.
void LoadSelectsEventsDeviceOnly(Expected& e, BoardState&) {
    // Selecting the device is itself an expected access, even though no register is changed after
    // it.
    e.SioSelect(0x0A);
}
// Register 0xEB loses bit 6 and gains bit 5, 0xE7 gains bit 4, and the memory byte loses bit 1 and
// gains bits 0 and 2.
void LoadSetting1(Expected& e, BoardState& s) {
    e.SioSelect(0x0A)
        .SioUpdate(s, 0x0A, 0xEB, 0xBF, 0x20)
        .SioUpdate(s, 0x0A, 0xE7, 0xFF, 0x10)
        .MemUpdate8(s, 0xFED8035B, 0xFD, 0x05);
}
// Differs from the first setting in three bits, which are cleared here: bit 5 of 0xEB, bit 4 of
// 0xE7 and bit 0 of the memory byte.
void LoadSetting2(Expected& e, BoardState& s) {
    e.SioSelect(0x0A)
        .SioUpdate(s, 0x0A, 0xEB, 0x9F, 0x00)
        .SioUpdate(s, 0x0A, 0xE7, 0xEF, 0x00)
        .MemUpdate8(s, 0xFED8035B, 0xFC, 0x04);
}

// S4 entry.
void S4DisarmsSioWake(Expected& e, BoardState& s) {
    // Expected at S4 when byte 325 is 0. Keeping 0x9F clears bits 5 and 6; scenarios with byte 325
    // set to 1 expect no such access.
    e.SioSelect(0x0A).SioUpdate(s, 0x0A, 0xE0, 0x9F, 0x00);
}
void S4DisarmsSioWakeAndActivatesStandby(Expected& e, BoardState& s) {
    S4DisarmsSioWake(e, s);
    ActivateStandbyDevice(e, s);
}

// S5 entry, step by step.
void SioWakeOff(Expected& e, BoardState& s) {
    e.SioSelect(0x0A).SioUpdate(s, 0x0A, 0xE0, 0x9F, 0x00);
}
void SioWakeOn(Expected& e, BoardState& s) {
    // Sets bits 0, 1, 5 and 6, while the off case clears only 5 and 6. The read of 0xE3 has no
    // write after it but still belongs to the exact sequence.
    e.SioSelect(0x0A).SioUpdate(s, 0x0A, 0xE0, 0xFF, 0x63).SioPeek(s, 0x0A, 0xE3);
}
// Sets bit 6 of the first address and bit 14 of the second, then clears bit 14 of the third. Byte
// 326 and byte 327 each lead here, so with both set the steps are expected twice.
void ChipsetWakeBits(Expected& e, BoardState& s) {
    e.MemUpdate8(s, 0xFED803BB, 0xFF, 0x40)
        .MemUpdate16(s, 0xFED80800, 0xFFFF, 0x4000)
        .MemUpdate16(s, 0xFED80802, 0xBFFF, 0x0000);
}
// Bit 0 of 0x69 works the other way round from the setting: it is set when byte 327 is 0 and
// cleared when it is 1. Only the off case also clears bit 3 of register 0xE0.
void Wake327Off(Expected& e, BoardState& s) {
    e.PageUpdate(s, 0x69, 0xFF, 0x01).SioSelect(0x0A).SioUpdate(s, 0x0A, 0xE0, 0xF7, 0x00);
}
void Wake327On(Expected& e, BoardState& s) {
    e.PageUpdate(s, 0x69, 0xFE, 0x00);
    ChipsetWakeBits(e, s);
}
// Clears bit 10 of port 0x802, the same bit RtcAlarm sets. The delay closes all three RTC cases.
void RtcWakeOff(Expected& e, BoardState& s) {
    e.IoUpdate16(s, 0x802, 0xFBFF, 0x0000).Delay(s);
}
// For byte 328 equal to 2: no RTC or port access, but the delay is still expected.
void RtcLeftAlone(Expected& e, BoardState& s) {
    e.Delay(s);
}
// The time arguments are BCD, so 59 minutes is passed as 0x59. The alarm fields are written first,
// and only then are bit 10 of ports 0x800 and 0x802 and the alarm interrupt turned on, so nothing
// is enabled with an old time.
void RtcAlarm(Expected& e, BoardState& s, UINT8 day, UINT8 hour, UINT8 minute, UINT8 second) {
    e.CmosSet(s, 0x0D, day).CmosSet(s, 0x05, hour).CmosSet(s, 0x03, minute).CmosSet(s, 0x01, second)
        .IoUpdate16(s, 0x800, 0xFFFF, 0x0400)
        .IoUpdate16(s, 0x802, 0xFFFF, 0x0400)
        .CmosPeek(s, 0x0C)
        .CmosPeek(s, 0x0B);
    // Taken from the modelled register so that its other bits are kept: 0x02 would become 0x22.
    // Bit 5 is the alarm interrupt enable of the PC real-time clock.
    const auto control = static_cast<UINT8>(s.cmos[0x0B] | 0x20);
    e.CmosSet(s, 0x0B, control)
        .IoUpdate8(s, 0xA1, 0xFE, 0x00)
        .IoUpdate8(s, 0x21, 0xFB, 0x00)
        .IoUpdate8(s, 0x804, 0xFF, 0x01)
        .Delay(s);
}
void StandbyBitsOff(Expected& e, BoardState& s) {
    e.PageUpdate(s, 0x60, 0xDF, 0x00);
}
// Sets bit 5 of 0x60 and clears bit 5 of 0x62. The off case leaves 0x62 alone, so the two are not
// exact opposites.
void StandbyBitsOn(Expected& e, BoardState& s) {
    e.PageUpdate(s, 0x60, 0xFF, 0x20).PageUpdate(s, 0x62, 0xDF, 0x00);
}

// Without a usable setup variable S5 leaves the wake sources as they are. That differs from a
// stored variable full of zeros, which switches them off; see S5AllZero.
void S5WithoutSetup(Expected& e, BoardState& s) {
    StandbyBitsOff(e, s);
}
void S5AllZero(Expected& e, BoardState& s) {
    SioWakeOff(e, s);
    Wake327Off(e, s);
    RtcWakeOff(e, s);
    StandbyBitsOff(e, s);
}
// Shows the full S5 order, by setup byte: 325, 326, 327, 328, 476, and last the standby bits,
// which follow 326 or 480. The chipset bits appear twice, once for 326 and once inside Wake327On.
void S5EverySettingOn(Expected& e, BoardState& s) {
    SioWakeOn(e, s);
    ChipsetWakeBits(e, s);
    Wake327On(e, s);
    RtcAlarm(e, s, 0x31, 0x09, 0x59, 0x45);
    ActivateStandbyDevice(e, s);
    StandbyBitsOn(e, s);
}

// ---- The scenarios ----

enum class Call { S3, S4, S5, PowerButton };
using ExpectFn = void (*)(Expected&, BoardState&);

// The expectation is a function and not a fixed list, because the values written depend on the
// board state just before the call. Lambdas used here must not capture, or they would not convert
// to ExpectFn.
struct HandlerCall {
    Call call;
    ExpectFn expect;
};

// One row of the table. The status, registrations, variable read and entry fragment describe the
// entry point; VariableTable::None means that no GetVariable call may happen. The calls then run
// in order on the same board, and each needs a handler that the entry registered.
struct Scenario {
    const char* name;
    FirmwareConfig firmware;
    SetupVariable setup;
    EFI_STATUS status;
    std::vector<Registration> registrations;
    VariableTable variableRead;
    ExpectFn entry;
    std::vector<HandlerCall> calls;
};

// GoogleTest finds this by overload lookup and prints the scenario's name instead of a dump of its
// bytes.
void PrintTo(const Scenario& s, std::ostream* os) {
    *os << s.name;
}

const Registration kS3 = {Dispatcher::Sx, S3EntryHandler, SxS3, SxEntry};
const Registration kS4 = {Dispatcher::Sx, S4EntryHandler, SxS4, SxEntry};
const Registration kS5 = {Dispatcher::Sx, S5EntryHandler, SxS5, SxEntry};
// Shares the S5 handler. The type is 0 because that is what the fake records for this dispatcher.
const Registration kPowerButton = {Dispatcher::PowerButton, S5EntryHandler, 0, EfiPowerButtonEntry};
// The order counts, since the runner compares whole lists. These constants must also stay above
// kScenarios, which copies them: within one file they are initialised from top to bottom.
const std::vector<Registration> kEveryHandler = {kS3, kS4, kS5, kPowerButton};
const std::vector<Registration> kSleepHandlersOnly = {kS3, kS4, kS5};

// Every byte the driver reads set, byte 477 left at 0 so the entry only selects a device.
const std::vector<fake::SetupByte> kEverySettingOn = {
    {325, 1}, {326, 1}, {327, 1}, {328, 1}, {329, 31}, {330, 9}, {331, 59}, {332, 45}, {476, 1}, {480, 1}};

// Empty braces for the firmware mean a platform where every lookup succeeds, and a designated
// field changes just that one answer. Setup bytes that are not listed are 0, so each row names
// only the bytes it is about.
const std::vector<Scenario> kScenarios = {
    // -- Entry: what the platform offers --
    {"LoadedOutsideSmmDoesNothing", {.inSmm = FALSE}, SetupVariable::Stored({{477, 1}, {325, 1}}),
     EFI_SUCCESS, {}, VariableTable::None, NoAccess, {}},
    {"SmmBase2MissingReturnsItsStatus", {.smmBase2 = EFI_NOT_FOUND}, SetupVariable::Stored({{477, 1}}),
     EFI_NOT_FOUND, {}, VariableTable::None, NoAccess, {}},
    {"SmmSystemTableUnavailableReturnsItsStatus", {.smst = EFI_UNSUPPORTED}, SetupVariable::Stored({{477, 1}}),
     EFI_UNSUPPORTED, {}, VariableTable::None, NoAccess, {}},
    {"SxDispatchMissingRegistersNothing", {.sxDispatch = EFI_NOT_FOUND}, SetupVariable::Stored({{477, 1}}),
     EFI_NOT_FOUND, {}, VariableTable::None, NoAccess, {}},
    // Only the power-button registration is lost; the sleep handlers keep the user's setup.
    {"PowerButtonDispatchMissingStillReadsAndAppliesSetup", {.powerButtonDispatch = EFI_NOT_FOUND},
     SetupVariable::Stored({{477, 1}, {325, 1}, {476, 1}}), EFI_SUCCESS, kSleepHandlersOnly, VariableTable::Smm,
     LoadSetting1,
     {{Call::S4, NoAccess},
      {Call::S5,
       [](Expected& e, BoardState& s) {
           // Byte 325 turns the SIO wake on and byte 476 activates the standby device. Bytes 326,
           // 327, 328 and 480 are 0, which gives the off steps and no chipset bits.
           SioWakeOn(e, s);
           Wake327Off(e, s);
           RtcWakeOff(e, s);
           ActivateStandbyDevice(e, s);
           StandbyBitsOff(e, s);
       }}}},
    // Registration results are not examined: the entry goes on to the setup regardless.
    {"FailedRegistrationsDoNotStopTheEntry", {.registerResult = EFI_OUT_OF_RESOURCES},
     SetupVariable::Stored({{477, 2}}), EFI_SUCCESS, kEveryHandler, VariableTable::Smm, LoadSetting2, {}},
    {"SetupReadThroughSmmRuntimeServicesWhenPublished", {.smmRuntimeEntry = true},
     SetupVariable::Stored({{477, 2}}), EFI_SUCCESS, kEveryHandler, VariableTable::Smm, LoadSetting2, {}},
    {"SetupReadThroughSystemRuntimeServicesOtherwise", {.smmRuntimeEntry = false},
     SetupVariable::Stored({{477, 1}}), EFI_SUCCESS, kEveryHandler, VariableTable::System, LoadSetting1, {}},

    // -- Entry: the setup variable --
    {"SetupMissingLeavesEveryByteZero", {}, SetupVariable::Missing(), EFI_SUCCESS, kEveryHandler,
     VariableTable::Smm, LoadSelectsEventsDeviceOnly,
     {{Call::S4, S4DisarmsSioWake}, {Call::S5, S5WithoutSetup}}},
    {"SetupLargerThan494BytesCountsAsAbsent", {},
     SetupVariable::Stored({{477, 1}, {325, 1}, {326, 1}, {476, 2}, {493, 7}}, 495), EFI_SUCCESS, kEveryHandler,
     VariableTable::Smm, LoadSelectsEventsDeviceOnly,
     {{Call::S4, S4DisarmsSioWake}, {Call::S5, S5WithoutSetup}}},
    {"SetupShorterThan494BytesIsUsed", {}, SetupVariable::Stored({{477, 2}, {325, 1}}, 478), EFI_SUCCESS,
     kEveryHandler, VariableTable::Smm, LoadSetting2,
     {{Call::S4, NoAccess},
      {Call::S5,
       [](Expected& e, BoardState& s) {
           // A size of 478 makes byte 477 the last one stored. Byte 480 lies beyond it and keeps
           // the 0 from LoadFreshImage, so the standby bits are expected off.
           SioWakeOn(e, s);
           Wake327Off(e, s);
           RtcWakeOff(e, s);
           StandbyBitsOff(e, s);
       }}}},
    {"SetupUnreadableLeavesEveryByteZero", {}, SetupVariable::Unreadable(), EFI_SUCCESS, kEveryHandler,
     VariableTable::Smm, LoadSelectsEventsDeviceOnly,
     {{Call::S4, S4DisarmsSioWake}, {Call::S5, S5WithoutSetup}}},
    {"Byte477Is0SelectsTheDeviceOnly", {}, SetupVariable::Stored({{477, 0}}), EFI_SUCCESS, kEveryHandler,
     VariableTable::Smm, LoadSelectsEventsDeviceOnly, {}},
    {"Byte477Is1AppliesTheFirstSetting", {}, SetupVariable::Stored({{477, 1}}), EFI_SUCCESS, kEveryHandler,
     VariableTable::Smm, LoadSetting1, {}},
    {"Byte477Is2AppliesTheSecondSetting", {}, SetupVariable::Stored({{477, 2}}), EFI_SUCCESS, kEveryHandler,
     VariableTable::Smm, LoadSetting2, {}},
    {"Byte477Is3SelectsTheDeviceOnly", {}, SetupVariable::Stored({{477, 3}}), EFI_SUCCESS, kEveryHandler,
     VariableTable::Smm, LoadSelectsEventsDeviceOnly, {}},

    // -- Handlers --
    {"S3EntryTouchesNothing", {}, SetupVariable::Stored(kEverySettingOn), EFI_SUCCESS, kEveryHandler,
     VariableTable::Smm, LoadSelectsEventsDeviceOnly, {{Call::S3, NoAccess}}},
    {"Byte476Is1ActivatesStandbyAtS5Only", {}, SetupVariable::Stored({{476, 1}}), EFI_SUCCESS, kEveryHandler,
     VariableTable::Smm, LoadSelectsEventsDeviceOnly,
     {{Call::S4, S4DisarmsSioWake},
      {Call::S5,
       [](Expected& e, BoardState& s) {
           // With byte 476 equal to 1 the device is activated here but not at S4; the value 2 in
           // the next row covers both.
           SioWakeOff(e, s);
           Wake327Off(e, s);
           RtcWakeOff(e, s);
           ActivateStandbyDevice(e, s);
           StandbyBitsOff(e, s);
       }}}},
    {"Byte476Is2ActivatesStandbyAtS4AndS5", {}, SetupVariable::Stored({{325, 1}, {476, 2}}), EFI_SUCCESS,
     kEveryHandler, VariableTable::Smm, LoadSelectsEventsDeviceOnly,
     {{Call::S4, ActivateStandbyDevice},
      {Call::S5,
       [](Expected& e, BoardState& s) {
           SioWakeOn(e, s);
           Wake327Off(e, s);
           RtcWakeOff(e, s);
           ActivateStandbyDevice(e, s);
           StandbyBitsOff(e, s);
       }}}},
    {"S4With325ZeroAnd476Is2DisarmsAndActivates", {}, SetupVariable::Stored({{476, 2}}), EFI_SUCCESS,
     kEveryHandler, VariableTable::Smm, LoadSelectsEventsDeviceOnly,
     {{Call::S4, S4DisarmsSioWakeAndActivatesStandby}}},
    {"S5WithEveryUsedByteZeroDisarmsWakeSources", {}, SetupVariable::Stored({}), EFI_SUCCESS, kEveryHandler,
     VariableTable::Smm, LoadSelectsEventsDeviceOnly, {{Call::S5, S5AllZero}}},
    {"S5With326SetAppliesChipsetWakeAndStandbyBits", {}, SetupVariable::Stored({{326, 1}}), EFI_SUCCESS,
     kEveryHandler, VariableTable::Smm, LoadSelectsEventsDeviceOnly,
     {{Call::S5,
       [](Expected& e, BoardState& s) {
           // Byte 326 has two effects at different points: the chipset bits right after the SIO
           // step, and the standby bits at the end although byte 480 is 0.
           SioWakeOff(e, s);
           ChipsetWakeBits(e, s);
           Wake327Off(e, s);
           RtcWakeOff(e, s);
           StandbyBitsOn(e, s);
       }}}},
    {"S5With326ZeroAnd480SetSetsStandbyBitsOnly", {}, SetupVariable::Stored({{480, 1}}), EFI_SUCCESS,
     kEveryHandler, VariableTable::Smm, LoadSelectsEventsDeviceOnly,
     {{Call::S5,
       [](Expected& e, BoardState& s) {
           // Byte 480 alone switches the standby bits on and brings no chipset step, unlike byte
           // 326.
           SioWakeOff(e, s);
           Wake327Off(e, s);
           RtcWakeOff(e, s);
           StandbyBitsOn(e, s);
       }}}},
    {"S5With327SetAnd326ZeroAppliesChipsetWake", {}, SetupVariable::Stored({{327, 1}}), EFI_SUCCESS,
     kEveryHandler, VariableTable::Smm, LoadSelectsEventsDeviceOnly,
     {{Call::S5,
       [](Expected& e, BoardState& s) {
           // The chipset bits come from Wake327On here. The standby bits stay off, since they
           // follow bytes 326 and 480 and not 327.
           SioWakeOff(e, s);
           Wake327On(e, s);
           RtcWakeOff(e, s);
           StandbyBitsOff(e, s);
       }}}},
    {"S5With328Is1ArmsTheRtcAlarmInBcd", {},
     SetupVariable::Stored({{328, 1}, {329, 15}, {330, 23}, {331, 5}, {332, 0}}), EFI_SUCCESS, kEveryHandler,
     VariableTable::Smm, LoadSelectsEventsDeviceOnly,
     {{Call::S5,
       [](Expected& e, BoardState& s) {
           SioWakeOff(e, s);
           Wake327Off(e, s);
           // The setup holds plain numbers and the clock gets BCD: day 15 is stored as 0x0F and
           // written as 0x15, hour 23 becomes 0x23 and minute 5 becomes 0x05. A value passed on
           // without conversion would fail here.
           RtcAlarm(e, s, 0x15, 0x23, 0x05, 0x00);
           StandbyBitsOff(e, s);
       }}}},
    {"S5With328Is2LeavesTheRtcAlone", {}, SetupVariable::Stored({{328, 2}, {329, 15}, {330, 23}}), EFI_SUCCESS,
     kEveryHandler, VariableTable::Smm, LoadSelectsEventsDeviceOnly,
     {{Call::S5,
       [](Expected& e, BoardState& s) {
           SioWakeOff(e, s);
           Wake327Off(e, s);
           // The stored day and hour are ignored, and bit 10 of port 0x802 is not cleared as it is
           // for byte 328 equal to 0.
           RtcLeftAlone(e, s);
           StandbyBitsOff(e, s);
       }}}},
    {"S5WithEverySettingOnArmsEveryWakeSource", {}, SetupVariable::Stored(kEverySettingOn), EFI_SUCCESS,
     kEveryHandler, VariableTable::Smm, LoadSelectsEventsDeviceOnly, {{Call::S5, S5EverySettingOn}}},
    {"PowerButtonEventActsAsS5Entry", {}, SetupVariable::Stored(kEverySettingOn), EFI_SUCCESS, kEveryHandler,
     VariableTable::Smm, LoadSelectsEventsDeviceOnly, {{Call::PowerButton, S5EverySettingOn}}},
    // Each call starts from the registers the previous one left, so the same expectation
    // holding for every call shows that repeating an S5 entry changes nothing further.
    {"RepeatedS5EntriesRepeatTheSequence", {}, SetupVariable::Stored(kEverySettingOn), EFI_SUCCESS,
     kEveryHandler, VariableTable::Smm, LoadSelectsEventsDeviceOnly,
     {{Call::S5, S5EverySettingOn}, {Call::S5, S5EverySettingOn}, {Call::PowerButton, S5EverySettingOn}}},
    {"RepeatedS5EntriesWithZeroSetupRepeatTheSequence", {}, SetupVariable::Stored({}), EFI_SUCCESS,
     kEveryHandler, VariableTable::Smm, LoadSelectsEventsDeviceOnly,
     {{Call::S5, S5AllZero}, {Call::S5, S5AllZero}}},
};

// ---- The runner ----

std::string Hex(UINTN value) {
    // The longest result, 0x and sixteen digits with the terminator, takes 19 characters.
    char text[24];
    std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(value));
    return text;
}

// Comparing text lets a failure show both lists in readable form. The size is 1 only before the
// first item, so no comma precedes it, and an empty list gives [].
std::string Describe(const std::vector<Registration>& registrations) {
    std::string text = "[";
    for (const Registration& r : registrations) text += (text.size() > 1 ? ", " : "") + fake::Describe(r);
    return text + "]";
}

const char* CallName(Call call) {
    switch (call) {
    case Call::S3: return "S3 entry";
    case Call::S4: return "S4 entry";
    case Call::S5: return "S5 entry";
    case Call::PowerButton: return "power button";
    }
    // Reached only by a value outside the enum.
    return "?";
}

// A newly loaded image: the module globals as the image file holds them.
void LoadFreshImage() {
    // The globals outlive a test when several run in one process, so without this reset a scenario
    // would see the setup bytes of the one before.
    for (UINT8& byte : SetupCopy) byte = 0;
    mSetupPresent = TRUE;
    mSmst = nullptr;
    mSmmRuntimeServices = nullptr;
}

// An empty difference means the sequences match. The bus's own violations are reported separately,
// so a run can fail on them even when the sequence is as expected.
void ExpectAccesses(const sim::SimulatedBus& bus, const Expected& expected, const std::string& what) {
    const std::string difference = sim::CompareAccesses(bus.Log(), expected);
    EXPECT_TRUE(difference.empty()) << what << ": " << difference;
    for (const std::string& v : bus.Violations()) ADD_FAILURE() << what << ": " << v;
}

const EFI_HANDLE kImageHandle = reinterpret_cast<EFI_HANDLE>(static_cast<UINTN>(0x1A6E0000));

// The bool picks the patterned board or its complement.
class SleepWakeScenario : public testing::TestWithParam<std::tuple<Scenario, bool>> {};

TEST_P(SleepWakeScenario, EntryAndHandlersMakeExactlyTheStatedAccesses) {
    const Scenario& sc = std::get<0>(GetParam());
    LoadFreshImage();
    sim::SimulatedBus bus(sim::PatternedBoard(std::get<1>(GetParam())));
    fake::FakeFirmware firmware(sc.firmware, sc.setup);

    // Copied before the driver runs, because the fragments work out the written values from the
    // old ones. Taken afterwards, the state would already hold the driver's changes.
    BoardState state = bus.State();
    Expected entry;
    sc.entry(entry, state);
    const EFI_STATUS status = SleepWakeSmmEntryPoint(kImageHandle, firmware.SystemTable());

    EXPECT_EQ(status, sc.status) << "entry: expected status " << Hex(sc.status) << ", got " << Hex(status);
    EXPECT_EQ(Describe(firmware.Registrations()), Describe(sc.registrations)) << "entry: registrations";
    if (sc.variableRead == VariableTable::None) {
        EXPECT_TRUE(firmware.VariableReads().empty()) << "entry: expected no GetVariable call, got "
                                                      << firmware.VariableReads().size();
    } else if (firmware.VariableReads().size() != 1) {
        // Also guards the element access in the next branch, which needs exactly one recorded
        // read.
        ADD_FAILURE() << "entry: expected one GetVariable call, got " << firmware.VariableReads().size();
    } else {
        const fake::VariableRead& read = firmware.VariableReads()[0];
        EXPECT_EQ(read.table, sc.variableRead) << "entry: GetVariable went through the wrong runtime services";
        EXPECT_TRUE(read.name == u"Setup") << "entry: expected the variable \"Setup\"";
        EXPECT_TRUE(read.setupGuid) << "entry: expected the setup vendor GUID";
        EXPECT_FALSE(read.attributesRequested) << "entry: expected no attributes to be requested";
        EXPECT_EQ(read.sizeOffered, 494u) << "entry: expected a 494-byte buffer, got " << read.sizeOffered;
        // Only the addresses are compared. A driver that read into a temporary buffer and copied
        // from it would fail here.
        EXPECT_EQ(read.buffer, static_cast<const VOID*>(SetupCopy)) << "entry: expected SetupCopy as the buffer";
    }
    ExpectAccesses(bus, entry, "entry");

    // Snapshots taken after the entry and before the first handler, for the two checks that follow
    // the loop.
    const std::vector<UINT8> setupAfterEntry(std::begin(SetupCopy), std::end(SetupCopy));
    const size_t variableReadsAfterEntry = firmware.VariableReads().size();
    for (size_t i = 0; i < sc.calls.size(); ++i) {
        const HandlerCall& call = sc.calls[i];
        const std::string what = "call " + std::to_string(i + 1) + " (" + CallName(call.call) + ")";

        EFI_SMM_SX_REGISTER_CONTEXT sleepContext = {SxS3, SxEntry};
        EFI_SMM_POWER_BUTTON_REGISTER_CONTEXT buttonContext = {EfiPowerButtonEntry};
        // Points at the struct itself, so the type set in the switch below reaches the handler.
        const VOID* context = &sleepContext;
        EFI_SMM_HANDLER_ENTRY_POINT2 handler = nullptr;
        switch (call.call) {
        case Call::S3: sleepContext.Type = SxS3; break;
        case Call::S4: sleepContext.Type = SxS4; break;
        case Call::S5: sleepContext.Type = SxS5; break;
        case Call::PowerButton: context = &buttonContext; break;
        }
        // Looked up among the recorded registrations and not named directly, so a handler
        // registered for the wrong sleep type is the one that gets called and its accesses give it
        // away.
        handler = call.call == Call::PowerButton ? firmware.Handler(Dispatcher::PowerButton, 0)
                                                 : firmware.Handler(Dispatcher::Sx, sleepContext.Type);
        // Ends the test at once, since the call below would go through a null pointer.
        ASSERT_NE(handler, nullptr) << what << ": expected a registered handler, got none";

        // Clearing the log limits the comparison to this call. The state is read again because
        // earlier calls have changed the registers; both must happen before the handler runs.
        bus.ClearLog();
        state = bus.State();
        Expected expected;
        call.expect(expected, state);
        // Counts calls, not registrations: the first call gets 0xD15A0001 whichever handler it
        // runs, so the value looks like one of the fake's handles but need not be the one issued
        // for this handler.
        const EFI_HANDLE dispatchHandle = reinterpret_cast<EFI_HANDLE>(static_cast<UINTN>(0xD15A0001 + i));
        const EFI_STATUS result = handler(dispatchHandle, context, nullptr, nullptr);

        EXPECT_EQ(result, EFI_SUCCESS) << what << ": expected EFI_SUCCESS, got " << Hex(result);
        ExpectAccesses(bus, expected, what);
    }
    // Compares the count with the one after the entry and not with 1, so it also holds for
    // scenarios where the entry reads nothing.
    EXPECT_EQ(firmware.VariableReads().size(), variableReadsAfterEntry)
        << "expected the handlers to call no variable service";
    EXPECT_TRUE(std::equal(setupAfterEntry.begin(), setupAfterEntry.end(), std::begin(SetupCopy)))
        << "expected the handlers to leave SetupCopy as the entry filled it";
}

// Combine pairs each scenario with both boards, so one new row in kScenarios adds two tests.
INSTANTIATE_TEST_SUITE_P(Driver, SleepWakeScenario, testing::Combine(testing::ValuesIn(kScenarios), testing::Bool()),
                         [](const testing::TestParamInfo<SleepWakeScenario::ParamType>& param) {
                             // GoogleTest needs unique names made of letters, digits and
                             // underscores. Scenario names must keep to that, and the suffix
                             // separates the two boards.
                             return std::string(std::get<0>(param.param).name) +
                                    (std::get<1>(param.param) ? "_OnInvertedBoard" : "_OnPatternedBoard");
                         });

}  // namespace
