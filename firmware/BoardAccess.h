// The board's registers and the access primitives the entry and the sleep handlers build
// on: Super I/O configuration cycles, the Super I/O page window and CMOS writes. All of
// them reach the hardware only through HwAccess.h.
#pragma once

#include "firmware/Uefi.h"

// Super I/O configuration ports and the key that opens and closes configuration mode.
constexpr UINT16 SIO_INDEX_PORT = 0x2E;
constexpr UINT16 SIO_DATA_PORT = 0x2F;
constexpr UINT8 SIO_ENTER_KEY = 0x87;
constexpr UINT8 SIO_EXIT_KEY = 0xAA;
constexpr UINT8 SIO_LDN_REGISTER = 0x07;

// Logical devices of the Super I/O that the driver programs.
constexpr UINT8 SIO_DEVICE_EVENTS = 0x0A;  // wake-event registers 0xE0..0xEB
constexpr UINT8 SIO_DEVICE_PAGE_WINDOW = 0x0B;
constexpr UINT8 SIO_DEVICE_STANDBY = 0x0D;

// The page window that device 0x0B decodes once it is active at I/O base 0x0A20.
constexpr UINT16 PAGE_WINDOW_BASE = 0x0A20;
constexpr UINT16 PAGE_SELECT_PORT = PAGE_WINDOW_BASE;
constexpr UINT16 PAGE_INDEX_PORT = PAGE_WINDOW_BASE + 1;
constexpr UINT16 PAGE_DATA_PORT = PAGE_WINDOW_BASE + 2;
constexpr UINT8 PAGE_NONE = 0xFF;
constexpr UINT8 PAGE_STANDBY = 0x02;

// Chipset register block in memory.
constexpr UINTN CHIPSET_MISC_35B = 0xFED8035B;  // 8-bit
constexpr UINTN CHIPSET_WAKE_3BB = 0xFED803BB;  // 8-bit
constexpr UINTN CHIPSET_WAKE_800 = 0xFED80800;  // 16-bit
constexpr UINTN CHIPSET_WAKE_802 = 0xFED80802;  // 16-bit

// ACPI PM1 registers.
constexpr UINT16 PM1_STATUS_PORT = 0x800;   // 16-bit
constexpr UINT16 PM1_ENABLE_PORT = 0x802;   // 16-bit
constexpr UINT16 PM1_CONTROL_PORT = 0x804;  // 8-bit
constexpr UINT16 PM1_RTC_BIT = 0x0400;      // RTC_STS in status, RTC_EN in enable
constexpr UINT8 PM1_SCI_EN = 0x01;

// RTC / CMOS.
constexpr UINT16 RTC_INDEX_PORT = 0x70;
constexpr UINT16 RTC_DATA_PORT = 0x71;
constexpr UINT8 RTC_NMI_DISABLE = 0x80;

// Interrupt-controller masks: IRQ 8 sits behind the slave, which cascades on IRQ 2.
constexpr UINT16 PIC_MASTER_MASK_PORT = 0x21;
constexpr UINT16 PIC_SLAVE_MASK_PORT = 0xA1;

// Reading this unused port takes about a microsecond: the customary I/O delay.
constexpr UINT16 IO_DELAY_PORT = 0xED;

// One configuration cycle each; the selection stays until another device is selected.
void SioSelectDevice(UINT8 device);
UINT8 SioRead(UINT8 reg);
void SioWrite(UINT8 reg, UINT8 value);

// A page-2 register behind the page window. Leaves device 0x0B selected.
UINT8 HwPageRead(UINT8 reg);
void HwPageWrite(UINT8 reg, UINT8 value);

// Writes a CMOS register with NMI kept disabled; the RTC time registers (index 9 and
// below) take BCD, so their plain values are converted first.
void CmosWrite(UINT8 index, UINT8 value);

// Plain number to packed BCD, as the RTC stores time fields.
constexpr UINT8 ToBcd(UINT8 value) {
    return static_cast<UINT8>((value / 10) * 16 + value % 10);
}
