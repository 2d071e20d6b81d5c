// Builds the access sequence a test expects, in the terms the board's protocols are
// defined in: one Super I/O configuration cycle per register access, the page-window
// prologue, RTC index/data pairs. Updates take the register's current value from a
// BoardState that the test carries along, and write the new value back into it.
#pragma once

#include <string>
#include <vector>

#include "firmware/tests/SimulatedBus.h"

namespace sim {

class Expected {
public:
    Expected& In8(uint16_t port, uint8_t value) { return Add(Space::Io, Direction::Read, 8, port, value); }
    Expected& Out8(uint16_t port, uint8_t value) { return Add(Space::Io, Direction::Write, 8, port, value); }
    Expected& In16(uint16_t port, uint16_t value) { return Add(Space::Io, Direction::Read, 16, port, value); }
    Expected& Out16(uint16_t port, uint16_t value) { return Add(Space::Io, Direction::Write, 16, port, value); }
    Expected& MemRead8(uint64_t a, uint8_t value) { return Add(Space::Memory, Direction::Read, 8, a, value); }
    Expected& MemWrite8(uint64_t a, uint8_t value) { return Add(Space::Memory, Direction::Write, 8, a, value); }
    Expected& MemRead16(uint64_t a, uint16_t value) { return Add(Space::Memory, Direction::Read, 16, a, value); }
    Expected& MemWrite16(uint64_t a, uint16_t value) { return Add(Space::Memory, Direction::Write, 16, a, value); }

    // One configuration cycle: two entry keys, the index, the data access, the exit key.
    Expected& SioRead(uint8_t reg, uint8_t value) {
        return Out8(0x2E, 0x87).Out8(0x2E, 0x87).Out8(0x2E, reg).In8(0x2F, value).Out8(0x2E, 0xAA);
    }
    Expected& SioWrite(uint8_t reg, uint8_t value) {
        return Out8(0x2E, 0x87).Out8(0x2E, 0x87).Out8(0x2E, reg).Out8(0x2F, value).Out8(0x2E, 0xAA);
    }
    Expected& SioSelect(uint8_t device) { return SioWrite(0x07, device); }

    // Read-modify-write of a register of the device the test states is selected.
    Expected& SioUpdate(BoardState& s, uint8_t device, uint8_t reg, uint8_t keep, uint8_t set) {
        const uint8_t before = s.Sio(device, reg);
        const uint8_t after = static_cast<uint8_t>((before & keep) | set);
        s.Sio(device, reg) = after;
        return SioRead(reg, before).SioWrite(reg, after);
    }
    Expected& SioPeek(BoardState& s, uint8_t device, uint8_t reg) { return SioRead(reg, s.Sio(device, reg)); }

    // HwPageRead / HwPageWrite: device 0x0B set up as the page window at 0x0A20, page 2.
    Expected& PageRead(uint8_t reg, uint8_t value) {
        return PagePrologue(reg).In8(0x0A22, value).Out8(0x0A20, 0xFF);
    }
    Expected& PageWrite(uint8_t reg, uint8_t value) {
        return PagePrologue(reg).Out8(0x0A22, value).Out8(0x0A20, 0xFF);
    }
    Expected& PageUpdate(BoardState& s, uint8_t reg, uint8_t keep, uint8_t set) {
        const uint8_t before = s.Page2(reg);
        const uint8_t after = static_cast<uint8_t>((before & keep) | set);
        s.Page2(reg) = after;
        return PageRead(reg, before).PageWrite(reg, after);
    }

    Expected& IoUpdate8(BoardState& s, uint16_t port, uint8_t keep, uint8_t set) {
        const auto before = static_cast<uint8_t>(s.io.at(port));
        const auto after = static_cast<uint8_t>((before & keep) | set);
        s.io[port] = after;
        return In8(port, before).Out8(port, after);
    }
    Expected& IoUpdate16(BoardState& s, uint16_t port, uint16_t keep, uint16_t set) {
        const uint16_t before = s.io.at(port);
        const auto after = static_cast<uint16_t>((before & keep) | set);
        s.io[port] = after;
        return In16(port, before).Out16(port, after);
    }
    Expected& MemUpdate8(BoardState& s, uint64_t address, uint8_t keep, uint8_t set) {
        const auto before = static_cast<uint8_t>(s.memory.at(address));
        const auto after = static_cast<uint8_t>((before & keep) | set);
        s.memory[address] = after;
        return MemRead8(address, before).MemWrite8(address, after);
    }
    Expected& MemUpdate16(BoardState& s, uint64_t address, uint16_t keep, uint16_t set) {
        const uint16_t before = s.memory.at(address);
        const auto after = static_cast<uint16_t>((before & keep) | set);
        s.memory[address] = after;
        return MemRead16(address, before).MemWrite16(address, after);
    }

    // RTC register accesses, the index always written with NMI disabled (bit 7).
    Expected& CmosSet(BoardState& s, uint8_t index, uint8_t value) {
        s.cmos[index] = value;
        return Out8(0x70, static_cast<uint8_t>(index | 0x80)).Out8(0x71, value);
    }
    Expected& CmosPeek(BoardState& s, uint8_t index) {
        return Out8(0x70, static_cast<uint8_t>(index | 0x80)).In8(0x71, s.cmos[index]);
    }

    // The three reads of port 0xED that make the I/O delay.
    Expected& Delay(const BoardState& s) {
        const auto v = static_cast<uint8_t>(s.io.at(0xED));
        return In8(0xED, v).In8(0xED, v).In8(0xED, v);
    }

    const std::vector<Access>& Accesses() const { return accesses; }

private:
    Expected& Add(Space space, Direction direction, uint8_t width, uint64_t address, uint16_t value) {
        accesses.push_back({space, direction, width, address, value});
        return *this;
    }
    Expected& PagePrologue(uint8_t reg) {
        return SioSelect(0x0B).SioWrite(0x30, 0x01).SioWrite(0x60, 0x0A).SioWrite(0x61, 0x20)
            .Out8(0x0A20, 0xFF).Out8(0x0A20, 0x02).Out8(0x0A21, reg);
    }

    std::vector<Access> accesses;
};

// Empty when the two sequences agree; otherwise says where they part, with context.
std::string CompareAccesses(const std::vector<Access>& actual, const Expected& expected);

}  // namespace sim
