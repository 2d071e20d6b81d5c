/*
 * Plays the hardware for driver tests that run on the host. The global access functions at the end
 * find the installed bus and go through Read or Write into Perform, which logs the access and then
 * either passes it to a port handler or serves it from a map of plain registers. The Super I/O,
 * page-window and RTC handlers keep small latches between calls, so the order of accesses matters
 * as it does on a board. A wrong access does not stop the test: it is recorded as a violation, and
 * a read usually returns all ones.
 */
#include "firmware/tests/SimulatedBus.h"

#include <cstdio>
#include <cstdlib>

#include "firmware/HwAccess.h"

namespace sim {
namespace {

// Set by the constructor and cleared by the destructor, so only one bus should live at a time: a
// second would take over the calls, and destroying either leaves none installed.
SimulatedBus* gActiveBus = nullptr;

// Width of each plain register; the Super I/O, page-window and RTC ports are 8-bit.
const std::map<uint64_t, uint8_t> kIoWidths = {
    {0x21, 8}, {0xA1, 8}, {0xED, 8}, {0x800, 16}, {0x802, 16}, {0x804, 8}};
// An address must be listed here or in the I/O table to count as a register; the values themselves
// live in BoardState.
const std::map<uint64_t, uint8_t> kMemoryWidths = {
    {0xFED8035B, 8}, {0xFED803BB, 8}, {0xFED80800, 16}, {0xFED80802, 16}};

// The digit count excludes the "0x" and is a minimum: Hex(0x21, 4) gives "0x0021", while a longer
// value is printed in full.
std::string Hex(uint64_t value, int digits) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%0*llX", digits, static_cast<unsigned long long>(value));
    return text;
}

// Aborts instead of returning a dummy value, because without a bus there is no log in which the
// stray access could show up.
SimulatedBus& ActiveBus() {
    if (gActiveBus == nullptr) {
        std::fprintf(stderr, "hardware access with no simulated bus installed\n");
        std::abort();
    }
    return *gActiveBus;
}

// The multiplier is odd, so 256 consecutive indexes give 256 different bytes, and a read from the
// wrong register of a row is noticed. Index 0 gives 0x5A, index 1 gives 0x5A ^ 0x1D = 0x47.
uint8_t Filler(unsigned index) {
    return static_cast<uint8_t>(0x5A ^ (index * 0x1D));
}

}  // namespace

std::string Describe(const Access& a) {
    // Four bits per hexadecimal digit: 8-bit values print two digits, 16-bit values four.
    const int valueDigits = a.width / 4;
    std::string name;
    if (a.space == Space::Io)
        name = (a.direction == Direction::Read ? "in" : "out") + std::to_string(a.width);
    else
        name = (a.direction == Direction::Read ? "mmio_read" : "mmio_write") + std::to_string(a.width);
    std::string address = Hex(a.address, a.space == Space::Io ? 4 : 8);
    if (a.direction == Direction::Read) return name + "(" + address + ") -> " + Hex(a.value, valueDigits);
    return name + "(" + address + ", " + Hex(a.value, valueDigits) + ")";
}

BoardState PatternedBoard(bool inverted) {
    BoardState s;
    // The filler goes in first, since the named registers below overwrite parts of it.
    for (unsigned reg = 0; reg < s.sioGlobal.size(); ++reg) s.sioGlobal[reg] = Filler(reg);
    for (unsigned device = 0; device < 256; ++device)
        for (unsigned reg = 0; reg < 256; ++reg) {
            s.sioDevice[device][reg] = Filler(device * 7 + reg);
            s.page[device][reg] = Filler(device * 13 + reg + 1);
        }
    for (unsigned i = 0; i < s.cmos.size(); ++i) s.cmos[i] = Filler(i + 3);

    s.sioGlobal[0x07] = 0x03;  // some other device selected at the start
    s.Sio(0x0A, 0xE0) = 0x96;
    s.Sio(0x0A, 0xE3) = 0x3C;
    s.Sio(0x0A, 0xE7) = 0x6B;
    s.Sio(0x0A, 0xEB) = 0x59;
    s.Sio(0x0B, 0x30) = 0x5A;  // page window not decoded until the driver sets it up
    s.Sio(0x0B, 0x60) = 0x13;
    s.Sio(0x0B, 0x61) = 0x37;
    s.Sio(0x0D, 0x30) = 0xA4;
    s.Page2(0x60) = 0x4B;
    s.Page2(0x62) = 0xA6;
    s.Page2(0x69) = 0x3A;
    s.cmos[0x0B] = 0x02;
    s.cmos[0x0C] = 0x50;
    s.io = {{0x21, 0xB8}, {0xA1, 0x8F}, {0xED, 0xC7}, {0x800, 0x8121}, {0x802, 0x0120}, {0x804, 0x06}};
    s.memory = {{0xFED8035B, 0x9A}, {0xFED803BB, 0x25}, {0xFED80800, 0x5AC3}, {0xFED80802, 0xC35A}};

    // Inversion comes last so that the named values are complemented too. The page window stays
    // undecoded: 0x5A becomes 0xA5, which sets the active bit, but the base bytes become 0xEC and
    // 0xC8, not 0x0A and 0x20.
    if (inverted) {
        for (auto& v : s.sioGlobal) v = static_cast<uint8_t>(~v);
        for (auto& row : s.sioDevice)
            for (auto& v : row) v = static_cast<uint8_t>(~v);
        for (auto& row : s.page)
            for (auto& v : row) v = static_cast<uint8_t>(~v);
        for (auto& v : s.cmos) v = static_cast<uint8_t>(~v);
        // The mask keeps an 8-bit register within 8 bits: 0xB8 becomes 0x47, not 0xFF47. at()
        // throws for a port without a width, so every port seeded above needs an entry in the
        // width table.
        for (auto& [port, v] : s.io) v = static_cast<uint16_t>(~v & (kIoWidths.at(port) == 8 ? 0xFF : 0xFFFF));
        for (auto& [address, v] : s.memory)
            v = static_cast<uint16_t>(~v & (kMemoryWidths.at(address) == 8 ? 0xFF : 0xFFFF));
        // The selected device stays a third one, so the driver must still select its own.
        s.sioGlobal[0x07] = 0x04;
    }
    return s;
}

SimulatedBus::SimulatedBus(BoardState initial) : state(std::move(initial)) {
    gActiveBus = this;
}

SimulatedBus::~SimulatedBus() {
    gActiveBus = nullptr;
}

// The open-cycle entry is added to the returned copy only, so a call in mid-cycle leaves no
// lasting record.
std::vector<std::string> SimulatedBus::Violations() const {
    std::vector<std::string> all = violations;
    if (sioPhase != SioPhase::Idle) all.push_back("a Super I/O configuration cycle was left open");
    return all;
}

// Needs the offending access to be the last log entry, which Perform ensures by logging first. The
// number is the position in the current log, so it restarts after ClearLog.
void SimulatedBus::Violation(const std::string& what) {
    violations.push_back("access #" + std::to_string(log.size() - 1) + " " + Describe(log.back()) + ": " + what);
}

uint16_t SimulatedBus::Read(Space space, uint8_t width, uint64_t address) {
    return Perform(space, Direction::Read, width, address, 0);
}

void SimulatedBus::Write(Space space, uint8_t width, uint64_t address, uint16_t value) {
    Perform(space, Direction::Write, width, address, value);
}

uint16_t SimulatedBus::Perform(Space space, Direction direction, uint8_t width, uint64_t address, uint16_t value) {
    log.push_back({space, direction, width, address, value});
    // The value for an access that nothing answers: 0xFF at 8 bits, 0xFFFF at 16.
    uint16_t result = 0xFFFF >> (16 - width);

    // These ports have state or side effects and are taken out before the plain register lookup.
    if (space == Space::Io && (address == 0x2E || address == 0x2F || address == 0x70 || address == 0x71 ||
                               (address >= 0x0A20 && address <= 0x0A22))) {
        if (width != 8) {
            Violation("an 8-bit port accessed at 16 bits");
        } else if (address == 0x2E) {
            result = SioIndexPort(direction, static_cast<uint8_t>(value));
        } else if (address == 0x2F) {
            result = SioDataPort(direction, static_cast<uint8_t>(value));
        } else if (address == 0x70 || address == 0x71) {
            result = Rtc(address, direction, static_cast<uint8_t>(value));
        } else {
            result = PageWindow(address, direction, static_cast<uint8_t>(value));
        }
    } else {
        const auto& widths = space == Space::Io ? kIoWidths : kMemoryWidths;
        auto& registers = space == Space::Io ? state.io : state.memory;
        auto known = widths.find(address);
        // An unknown address must be caught before the indexing below, which would otherwise
        // create a register there.
        if (known == widths.end()) {
            Violation("no register at this address");
        } else if (known->second != width) {
            Violation("a " + std::to_string(known->second) + "-bit register accessed at " +
                      std::to_string(width) + " bits");
        } else if (direction == Direction::Read) {
            result = registers[address];
        } else {
            registers[address] = value;
        }
    }
    // The entry was logged before the result was known, so a read's value is filled in afterwards.
    if (direction == Direction::Read) log.back().value = result;
    return result;
}

// Follows one configuration cycle through its phases. Writing 0x87, 0x87, 0x07 here, then 0x0A to
// the data port, then 0xAA here selects device 0x0A and returns to Idle.
uint16_t SimulatedBus::SioIndexPort(Direction direction, uint8_t value) {
    if (direction == Direction::Read) {
        Violation("the Super I/O index port is not read");
        return 0xFF;
    }
    switch (sioPhase) {
    case SioPhase::Idle:
        if (value == 0x87)
            sioPhase = SioPhase::FirstKey;
        else
            Violation("written outside configuration mode");
        break;
    case SioPhase::FirstKey:
        if (value == 0x87) {
            sioPhase = SioPhase::Open;
        } else {
            Violation("the second 0x87 of the entry key is missing");
            sioPhase = SioPhase::Idle;
        }
        break;
    case SioPhase::Open:
        // 0xAA is taken as the exit key here, never as a register index.
        if (value == 0xAA) {
            Violation("configuration mode closed with no register accessed");
            sioPhase = SioPhase::Idle;
        } else {
            sioIndex = value;
            sioPhase = SioPhase::Indexed;
        }
        break;
    case SioPhase::Indexed:
        // The new index replaces the old one and the phase stays, so the data access that follows
        // still works.
        Violation("a second index in one configuration cycle");
        sioIndex = value;
        break;
    case SioPhase::Accessed:
        // Any value closes the cycle; one other than 0xAA is reported as well.
        if (value != 0xAA) Violation("a configuration cycle must end with 0xAA after one access");
        sioPhase = SioPhase::Idle;
        break;
    }
    return 0;
}

uint16_t SimulatedBus::SioDataPort(Direction direction, uint8_t value) {
    if (sioPhase != SioPhase::Indexed) {
        Violation("the Super I/O data port accessed outside a configuration cycle");
        return 0xFF;
    }
    // Leaving Indexed allows one data access per cycle; a second one fails the check above.
    sioPhase = SioPhase::Accessed;
    // The device is looked up at the moment of access, so register 0x07 must have been written in
    // an earlier cycle. Registers below 0x30 are shared by all devices.
    uint8_t& reg = state.Sio(state.sioGlobal[0x07], sioIndex);
    if (direction == Direction::Write) reg = value;
    return reg;
}

uint16_t SimulatedBus::PageWindow(uint64_t port, Direction direction, uint8_t value) {
    // Checked on each access: bit 0 of register 0x30 activates the device, and registers 0x60 and
    // 0x61 hold the high and low byte of the base 0x0A20.
    const bool decoded = (state.Sio(0x0B, 0x30) & 0x01) != 0 && state.Sio(0x0B, 0x60) == 0x0A &&
                         state.Sio(0x0B, 0x61) == 0x20;
    if (!decoded) {
        Violation("the page window is not decoded (device 0x0B inactive or not at 0x0A20)");
        return 0xFF;
    }
    if (port == 0x0A20 || port == 0x0A21) {
        // Both latches keep their value until rewritten. Writing 2 to 0x0A20 and 0x60 to 0x0A21
        // makes port 0x0A22 reach Page2(0x60).
        uint8_t& latch = port == 0x0A20 ? pageSelect : pageIndex;
        if (direction == Direction::Write) latch = value;
        return latch;
    }
    // 0xFF is the latch's starting value and means that no page was chosen.
    if (pageSelect == 0xFF) {
        Violation("page data accessed with no page selected");
        return 0xFF;
    }
    uint8_t& reg = state.page[pageSelect][pageIndex];
    if (direction == Direction::Write) reg = value;
    return reg;
}

uint16_t SimulatedBus::Rtc(uint64_t port, Direction direction, uint8_t value) {
    if (port == 0x70) {
        if (direction == Direction::Read) {
            Violation("the RTC index port is write-only");
            return 0xFF;
        }
        // Bit 7 masks NMI. A write without it is reported but still sets the index.
        if ((value & 0x80) == 0) Violation("RTC index written with NMI enabled");
        // Seven bits keep the index within the 128 CMOS bytes: 0x8B selects 0x0B.
        rtcIndex = value & 0x7F;
        return 0;
    }
    // The index survives the data access, so a read and a write back need only one index write.
    uint8_t& reg = state.cmos[rtcIndex];
    if (direction == Direction::Write) reg = value;
    return reg;
}

}  // namespace sim

// The access layer of the host build: every call lands on the installed simulated bus.
UINT8 IoRead8(UINT16 port) {
    return static_cast<UINT8>(sim::ActiveBus().Read(sim::Space::Io, 8, port));
}
UINT16 IoRead16(UINT16 port) {
    return sim::ActiveBus().Read(sim::Space::Io, 16, port);
}
void IoWrite8(UINT16 port, UINT8 value) {
    sim::ActiveBus().Write(sim::Space::Io, 8, port, value);
}
void IoWrite16(UINT16 port, UINT16 value) {
    sim::ActiveBus().Write(sim::Space::Io, 16, port, value);
}
UINT8 MmioRead8(UINTN address) {
    return static_cast<UINT8>(sim::ActiveBus().Read(sim::Space::Memory, 8, address));
}
UINT16 MmioRead16(UINTN address) {
    return sim::ActiveBus().Read(sim::Space::Memory, 16, address);
}
void MmioWrite8(UINTN address, UINT8 value) {
    sim::ActiveBus().Write(sim::Space::Memory, 8, address, value);
}
void MmioWrite16(UINTN address, UINT16 value) {
    sim::ActiveBus().Write(sim::Space::Memory, 16, address, value);
}
