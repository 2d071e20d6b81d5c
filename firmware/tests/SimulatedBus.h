// The board as the host tests see it: the registers the driver can reach, behind the
// same eight access calls the image uses, with an ordered log of every access and a list
// of protocol violations (an unframed Super I/O access, an undecoded page window, an RTC
// index with NMI enabled, a wrong width, an address no device answers).
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace sim {

enum class Space : uint8_t { Io, Memory };
enum class Direction : uint8_t { Read, Write };

struct Access {
    Space space;
    Direction direction;
    uint8_t width;  // bits: 8 or 16
    uint64_t address;
    uint16_t value;  // written, or returned by the read
    bool operator==(const Access&) const = default;
};

// "out8(0x2E, 0x87)", "in16(0x0800) -> 0x8121", "mmio_write8(0xFED8035B, 0x9F)"
std::string Describe(const Access& access);

// Every register value of the simulated board.
struct BoardState {
    std::array<uint8_t, 0x30> sioGlobal{};                       // 0x00..0x2F, 0x07 = device
    std::array<std::array<uint8_t, 256>, 256> sioDevice{};       // [device][0x30..0xFF]
    std::array<std::array<uint8_t, 256>, 256> page{};            // behind the page window
    std::array<uint8_t, 128> cmos{};
    std::map<uint64_t, uint16_t> io;                             // plain I/O registers
    std::map<uint64_t, uint16_t> memory;                         // chipset registers

    uint8_t& Sio(uint8_t device, uint8_t reg) {
        return reg < 0x30 ? sioGlobal[reg] : sioDevice[device][reg];
    }
    uint8_t& Page2(uint8_t reg) { return page[2][reg]; }
    bool operator==(const BoardState&) const = default;
};

// A board whose registers hold non-trivial patterns; the inverted board holds their
// complements, so that between the two every bit a test watches starts once at 0 and
// once at 1.
BoardState PatternedBoard(bool inverted);

class SimulatedBus {
public:
    explicit SimulatedBus(BoardState initial);
    ~SimulatedBus();
    SimulatedBus(const SimulatedBus&) = delete;
    SimulatedBus& operator=(const SimulatedBus&) = delete;

    const BoardState& State() const { return state; }
    const std::vector<Access>& Log() const { return log; }
    void ClearLog() { log.clear(); }
    // Violations so far, plus a Super I/O cycle still open.
    std::vector<std::string> Violations() const;

    uint16_t Read(Space space, uint8_t width, uint64_t address);
    void Write(Space space, uint8_t width, uint64_t address, uint16_t value);

private:
    enum class SioPhase { Idle, FirstKey, Open, Indexed, Accessed };

    uint16_t Perform(Space space, Direction direction, uint8_t width, uint64_t address, uint16_t value);
    uint16_t SioIndexPort(Direction direction, uint8_t value);
    uint16_t SioDataPort(Direction direction, uint8_t value);
    uint16_t PageWindow(uint64_t port, Direction direction, uint8_t value);
    uint16_t Rtc(uint64_t port, Direction direction, uint8_t value);
    void Violation(const std::string& what);

    BoardState state;
    std::vector<Access> log;
    std::vector<std::string> violations;
    SioPhase sioPhase = SioPhase::Idle;
    uint8_t sioIndex = 0;
    uint8_t pageSelect = 0xFF;
    uint8_t pageIndex = 0;
    uint8_t rtcIndex = 0;
};

}  // namespace sim
