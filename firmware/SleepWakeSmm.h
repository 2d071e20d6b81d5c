// SleepWakeSmm: arms and disarms the board's wake sources and standby controls at S4 and S5
// entry and at the power button, from the firmware setup variable read once at load.
#pragma once

#include "firmware/PiSmm.h"
#include "firmware/Uefi.h"

// The firmware setup program's configuration store; this driver only reads it.
inline constexpr CHAR16 SETUP_VARIABLE_NAME[] = u"Setup";
inline constexpr EFI_GUID SETUP_VARIABLE_GUID = {
    0xEC87D643, 0xEBA4, 0x4BB5, {0xA1, 0xE5, 0x3F, 0x3E, 0x36, 0xB2, 0x0D, 0xA9}};
constexpr UINTN SETUP_VARIABLE_SIZE = 494;

// The bytes of the setup variable that the driver acts on.
constexpr UINTN SETUP_SIO_WAKE = 325;          // Super I/O wake events (device 0x0A, 0xE0)
constexpr UINTN SETUP_CHIPSET_WAKE = 326;      // chipset wake bits and page-2 standby bits
constexpr UINTN SETUP_WAKE_327 = 327;          // page-2 register 0x69 and chipset wake bits
constexpr UINTN SETUP_RTC_WAKE = 328;          // 0 disarm, 1 arm the alarm below, else leave
constexpr UINTN SETUP_RTC_DAY = 329;           // plain numbers, turned into BCD
constexpr UINTN SETUP_RTC_HOUR = 330;
constexpr UINTN SETUP_RTC_MINUTE = 331;
constexpr UINTN SETUP_RTC_SECOND = 332;
constexpr UINTN SETUP_STANDBY_DEVICE = 476;    // activates Super I/O device 0x0D
constexpr UINTN SETUP_LOAD_SETTING = 477;      // 1 or 2: applied once at load
constexpr UINTN SETUP_STANDBY_480 = 480;       // like byte 326 for the page-2 standby bits

// Copy of the setup variable, filled once at entry and read-only afterwards; all zero
// until then and whenever the variable could not be read.
extern UINT8 SetupCopy[SETUP_VARIABLE_SIZE];

// Whether SetupCopy holds the variable: set at load, cleared when the read fails. The
// handler steps that need real setup values are skipped while it is clear.
extern BOOLEAN mSetupPresent;

// The SMM system table, from the SMM Base2 protocol at entry.
extern EFI_SMM_SYSTEM_TABLE2* mSmst;

// The runtime services whose GetVariable is usable in SMM: the SMM core's table when it
// publishes one, otherwise the UEFI system table's.
extern EFI_RUNTIME_SERVICES* mSmmRuntimeServices;

extern "C" EFI_STATUS EFIAPI SleepWakeSmmEntryPoint(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable);

// SMI handlers: their arguments are ignored and each returns EFI_SUCCESS.
EFI_STATUS EFIAPI S3EntryHandler(EFI_HANDLE DispatchHandle, const VOID* Context, VOID* CommBuffer,
                                 UINTN* CommBufferSize);
EFI_STATUS EFIAPI S4EntryHandler(EFI_HANDLE DispatchHandle, const VOID* Context, VOID* CommBuffer,
                                 UINTN* CommBufferSize);
// Also the power-button handler: the board treats the button like an S5 entry.
EFI_STATUS EFIAPI S5EntryHandler(EFI_HANDLE DispatchHandle, const VOID* Context, VOID* CommBuffer,
                                 UINTN* CommBufferSize);
