// Minimal PI (Platform Initialization, volume 4) SMM definitions for SleepWakeSmm, written
// from the PI specification: the SMM Base2 protocol, the SMM system table up to
// SmmLocateProtocol, and the Sx and power-button dispatch 2 protocols with their contexts.
#pragma once

#include "firmware/Uefi.h"

// Describes firmware tables in memory, so member order, widths and calling convention form a
// binary contract. Control runs from the Base2 protocol to the system table, from its
// SmmLocateProtocol to the two dispatch protocols, and from their Register calls to a handler that
// the firmware calls later. Members typed VOID* keep the later ones at their offsets and cannot be
// called without a proper function type. The structs are declared ahead because the function types
// name them before they are defined.
struct EFI_SMM_SYSTEM_TABLE2;
struct EFI_SMM_BASE2_PROTOCOL;

// Protocols are looked up by the value of their GUID, so a wrong digit still compiles and shows
// only as a failed lookup at run time.
inline constexpr EFI_GUID EFI_SMM_BASE2_PROTOCOL_GUID = {
    0xF4CCBFB7, 0xF6E0, 0x47FD, {0x9D, 0xD4, 0x10, 0xA8, 0xF1, 0x50, 0xC1, 0x91}};
inline constexpr EFI_GUID EFI_SMM_SX_DISPATCH2_PROTOCOL_GUID = {
    0x456D2859, 0xA84B, 0x4E47, {0xA2, 0xEE, 0x32, 0x76, 0xD8, 0x86, 0x99, 0x7D}};
inline constexpr EFI_GUID EFI_SMM_POWER_BUTTON_DISPATCH2_PROTOCOL_GUID = {
    0x1B1183FA, 0x1823, 0x46A7, {0x88, 0x72, 0x9C, 0x57, 0x87, 0x55, 0x40, 0x9D}};
// Configuration-table entry under which the SMM core publishes runtime services usable in SMM.
inline constexpr EFI_GUID EFI_SMM_RUNTIME_SERVICES_TABLE_GUID = {
    0x395C33FE, 0x287F, 0x413E, {0xA0, 0x55, 0x80, 0x88, 0xC0, 0xE1, 0xD4, 0x3E}};

// EFIAPI has to match the firmware's calling convention, or the arguments arrive in the wrong
// registers.
typedef EFI_STATUS(EFIAPI* EFI_SMM_INSIDE_OUT2)(const EFI_SMM_BASE2_PROTOCOL* This, BOOLEAN* InSmram);
typedef EFI_STATUS(EFIAPI* EFI_SMM_GET_SMST_LOCATION2)(const EFI_SMM_BASE2_PROTOCOL* This,
                                                       EFI_SMM_SYSTEM_TABLE2** Smst);

struct EFI_SMM_BASE2_PROTOCOL {
    EFI_SMM_INSIDE_OUT2 InSmm;
    EFI_SMM_GET_SMST_LOCATION2 GetSmstLocation;
};
static_assert(__builtin_offsetof(EFI_SMM_BASE2_PROTOCOL, InSmm) == 0);
// Offset 8 holds only with 8-byte pointers, so a 32-bit build stops here.
static_assert(__builtin_offsetof(EFI_SMM_BASE2_PROTOCOL, GetSmstLocation) == 8);

// The declaration ends before the real table does. Use it only through the firmware's pointer;
// sizeof does not give the table's size, and a copy would be cut short.
struct EFI_SMM_SYSTEM_TABLE2 {
    EFI_TABLE_HEADER Hdr;
    CHAR16* SmmFirmwareVendor;
    // Four bytes of padding follow, which bring the next pointer to offset 40.
    UINT32 SmmFirmwareRevision;
    VOID* SmmInstallConfigurationTable;
    // Four pointers held in place, 32 bytes from offset 48, so SmmAllocatePool follows at 80.
    VOID* SmmIo[4];  // EFI_SMM_CPU_IO2_PROTOCOL: Mem.Read, Mem.Write, Io.Read, Io.Write
    VOID* SmmAllocatePool;
    VOID* SmmFreePool;
    VOID* SmmAllocatePages;
    VOID* SmmFreePages;
    VOID* SmmStartupThisAp;
    UINTN CurrentlyExecutingCpu;
    UINTN NumberOfCpus;
    UINTN* CpuSaveStateSize;
    VOID** CpuSaveState;
    // Gives the number of entries in SmmConfigurationTable and bounds any search there for the
    // runtime services GUID.
    UINTN NumberOfTableEntries;
    EFI_CONFIGURATION_TABLE* SmmConfigurationTable;
    VOID* SmmInstallProtocolInterface;
    VOID* SmmUninstallProtocolInterface;
    VOID* SmmHandleProtocol;
    VOID* SmmRegisterProtocolNotify;
    VOID* SmmLocateHandle;
    EFI_LOCATE_PROTOCOL SmmLocateProtocol;
};
static_assert(__builtin_offsetof(EFI_SMM_SYSTEM_TABLE2, NumberOfTableEntries) == 152);
static_assert(__builtin_offsetof(EFI_SMM_SYSTEM_TABLE2, SmmConfigurationTable) == 160);
static_assert(__builtin_offsetof(EFI_SMM_SYSTEM_TABLE2, SmmLocateProtocol) == 208);

// The form of every SMI handler that a dispatch protocol calls.
typedef EFI_STATUS(EFIAPI* EFI_SMM_HANDLER_ENTRY_POINT2)(EFI_HANDLE DispatchHandle, const VOID* Context,
                                                         VOID* CommBuffer, UINTN* CommBufferSize);

// The INT32 base fixes the size at four bytes. Values count from 0, so SxS3 is 3; the EfiMaximum
// names are bounds, not states to register.
enum EFI_SLEEP_TYPE : INT32 { SxS0, SxS1, SxS2, SxS3, SxS4, SxS5, EfiMaximumSleepType };
enum EFI_SLEEP_PHASE : INT32 { SxEntry, SxExit, EfiMaximumPhase };

// One registration names one state and one phase: S3 entry is 3 followed by 0. Another state needs
// a Register call of its own.
struct EFI_SMM_SX_REGISTER_CONTEXT {
    EFI_SLEEP_TYPE Type;
    EFI_SLEEP_PHASE Phase;
};
static_assert(sizeof(EFI_SMM_SX_REGISTER_CONTEXT) == 8);
static_assert(__builtin_offsetof(EFI_SMM_SX_REGISTER_CONTEXT, Type) == 0);
static_assert(__builtin_offsetof(EFI_SMM_SX_REGISTER_CONTEXT, Phase) == 4);

struct EFI_SMM_SX_DISPATCH2_PROTOCOL;
typedef EFI_STATUS(EFIAPI* EFI_SMM_SX_REGISTER2)(const EFI_SMM_SX_DISPATCH2_PROTOCOL* This,
                                                 EFI_SMM_HANDLER_ENTRY_POINT2 DispatchFunction,
                                                 const EFI_SMM_SX_REGISTER_CONTEXT* RegisterContext,
                                                 EFI_HANDLE* DispatchHandle);

struct EFI_SMM_SX_DISPATCH2_PROTOCOL {
    EFI_SMM_SX_REGISTER2 Register;
    VOID* UnRegister;
};
static_assert(__builtin_offsetof(EFI_SMM_SX_DISPATCH2_PROTOCOL, Register) == 0);

enum EFI_POWER_BUTTON_PHASE : INT32 { EfiPowerButtonEntry, EfiPowerButtonExit, EfiPowerButtonMax };

// Only four bytes, unlike the eight of the Sx context, so the two cannot stand in for each other.
struct EFI_SMM_POWER_BUTTON_REGISTER_CONTEXT {
    EFI_POWER_BUTTON_PHASE Phase;
};
static_assert(sizeof(EFI_SMM_POWER_BUTTON_REGISTER_CONTEXT) == 4);
static_assert(__builtin_offsetof(EFI_SMM_POWER_BUTTON_REGISTER_CONTEXT, Phase) == 0);

struct EFI_SMM_POWER_BUTTON_DISPATCH2_PROTOCOL;
typedef EFI_STATUS(EFIAPI* EFI_SMM_POWER_BUTTON_REGISTER2)(
    const EFI_SMM_POWER_BUTTON_DISPATCH2_PROTOCOL* This, EFI_SMM_HANDLER_ENTRY_POINT2 DispatchFunction,
    const EFI_SMM_POWER_BUTTON_REGISTER_CONTEXT* RegisterContext, EFI_HANDLE* DispatchHandle);

// Same shape as the Sx protocol, but with a Register type of its own, so the compiler rejects a
// context of the wrong kind.
struct EFI_SMM_POWER_BUTTON_DISPATCH2_PROTOCOL {
    EFI_SMM_POWER_BUTTON_REGISTER2 Register;
    VOID* UnRegister;
};
static_assert(__builtin_offsetof(EFI_SMM_POWER_BUTTON_DISPATCH2_PROTOCOL, Register) == 0);
