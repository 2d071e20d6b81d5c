// Minimal UEFI definitions for SleepWakeSmm, written from the UEFI specification: the base
// types, the status values we return or expect, and the table layouts the driver touches.
// Tables are declared only up to the last member the driver uses; the offsets are fixed by
// the specification and pinned below, so that a mistake cannot slip into a layout unseen.
#pragma once

#ifndef EFIAPI
// The UEFI calling convention is the Microsoft x64 one. Spelling it out also lets the
// real entry point and handlers run natively on a System V host against fake tables.
#define EFIAPI __attribute__((ms_abi))
#endif

// These widths fix every offset below. CHAR16 is char16_t so that a u"..." literal can be used
// directly as a variable name, and BOOLEAN is one plain byte because the firmware writes it
// through a pointer.
typedef unsigned char UINT8;
typedef unsigned short UINT16;
typedef unsigned int UINT32;
// long long rather than long: long is 4 bytes in the Microsoft x64 model and 8 in the System V
// one, while long long is 8 in both.
typedef unsigned long long UINT64;
typedef signed int INT32;
typedef long long INT64;
typedef UINT64 UINTN;
typedef INT64 INTN;
typedef UINT8 BOOLEAN;
typedef char16_t CHAR16;
typedef void VOID;

static_assert(sizeof(UINT8) == 1 && sizeof(UINT16) == 2 && sizeof(UINT32) == 4 && sizeof(UINT64) == 8);
static_assert(sizeof(UINTN) == sizeof(void*), "UINTN must be pointer-sized on x64");
static_assert(sizeof(CHAR16) == 2);

// The cast keeps the constant a BOOLEAN instead of an int. Firmware may report true as a nonzero
// byte other than 1, so test against zero, as in !inSmram, and not against TRUE.
#define TRUE (static_cast<BOOLEAN>(1))
#define FALSE (static_cast<BOOLEAN>(0))

typedef UINTN EFI_STATUS;
typedef VOID* EFI_HANDLE;

// Error codes carry the top bit of UINTN.
constexpr EFI_STATUS EFI_ERROR_BIT = 0x8000000000000000ULL;
// The numbers are the specification's, so the gaps (8 and 10 to 13 are not declared) must stay.
// EFI_NOT_FOUND, for example, is 0x800000000000000E.
constexpr EFI_STATUS EFI_SUCCESS = 0;
constexpr EFI_STATUS EFI_LOAD_ERROR = EFI_ERROR_BIT | 1;
constexpr EFI_STATUS EFI_INVALID_PARAMETER = EFI_ERROR_BIT | 2;
constexpr EFI_STATUS EFI_UNSUPPORTED = EFI_ERROR_BIT | 3;
constexpr EFI_STATUS EFI_BAD_BUFFER_SIZE = EFI_ERROR_BIT | 4;
constexpr EFI_STATUS EFI_BUFFER_TOO_SMALL = EFI_ERROR_BIT | 5;
constexpr EFI_STATUS EFI_NOT_READY = EFI_ERROR_BIT | 6;
constexpr EFI_STATUS EFI_DEVICE_ERROR = EFI_ERROR_BIT | 7;
constexpr EFI_STATUS EFI_OUT_OF_RESOURCES = EFI_ERROR_BIT | 9;
constexpr EFI_STATUS EFI_NOT_FOUND = EFI_ERROR_BIT | 14;
constexpr EFI_STATUS EFI_ACCESS_DENIED = EFI_ERROR_BIT | 15;

// Looks at the top bit alone. 0x8000000000000005 is an error; 0 is not, and neither is a warning
// code, which is nonzero with the top bit clear. Comparing with EFI_SUCCESS instead would turn
// warnings into failures.
constexpr bool EFI_ERROR(EFI_STATUS status) { return (status & EFI_ERROR_BIT) != 0; }

// The fields add up to 4 + 2 + 2 + 8 = 16 bytes without padding. The first three are little-endian
// integers in memory, so a Data1 of 0xEC87D643 is stored as 43 D6 87 EC, while Data4 is stored in
// the order written.
struct EFI_GUID {
    UINT32 Data1;
    UINT16 Data2;
    UINT16 Data3;
    UINT8 Data4[8];
};
static_assert(sizeof(EFI_GUID) == 16);
static_assert(__builtin_offsetof(EFI_GUID, Data2) == 4 && __builtin_offsetof(EFI_GUID, Data3) == 6 &&
              __builtin_offsetof(EFI_GUID, Data4) == 8);

// Compares field by field, which also works in constant expressions, where a memcmp through
// untyped pointers would not.
constexpr bool GuidEquals(const EFI_GUID& a, const EFI_GUID& b) {
    if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
    for (int i = 0; i < 8; ++i)
        if (a.Data4[i] != b.Data4[i]) return false;
    return true;
}

// Takes 8 + 4 * 4 = 24 bytes at the start of each table below, so the first member after it is at
// offset 24.
struct EFI_TABLE_HEADER {
    UINT64 Signature;
    UINT32 Revision;
    UINT32 HeaderSize;
    UINT32 CRC32;
    UINT32 Reserved;
};
static_assert(sizeof(EFI_TABLE_HEADER) == 24);

// Firmware hands these out as an array, so the size is also the stride: with a wrong one, entry 0
// would still read correctly and entry 1 would not. VendorTable is untyped; only a match on
// VendorGuid tells which type it may be cast to.
struct EFI_CONFIGURATION_TABLE {
    EFI_GUID VendorGuid;
    VOID* VendorTable;
};
static_assert(sizeof(EFI_CONFIGURATION_TABLE) == 24);
static_assert(__builtin_offsetof(EFI_CONFIGURATION_TABLE, VendorGuid) == 0);
static_assert(__builtin_offsetof(EFI_CONFIGURATION_TABLE, VendorTable) == 16);

// Services the driver never calls keep their place as untyped slots.
typedef VOID* EFI_UNUSED_SERVICE;

// Registration may be null, and the interface found comes back through the last argument. EFIAPI
// belongs to the pointer type: without it a System V build would pass the arguments in the wrong
// registers.
typedef EFI_STATUS(EFIAPI* EFI_LOCATE_PROTOCOL)(const EFI_GUID* Protocol, VOID* Registration,
                                                VOID** Interface);

// LocateProtocol is reached purely by position: 24 header bytes plus 37 slots of 8 make 320, or
// 0x140. The real table goes on after it, so use this type through the firmware's pointer and
// never copy the table or rely on its sizeof.
struct EFI_BOOT_SERVICES {
    EFI_TABLE_HEADER Hdr;
    EFI_UNUSED_SERVICE RaiseTPL;
    EFI_UNUSED_SERVICE RestoreTPL;
    EFI_UNUSED_SERVICE AllocatePages;
    EFI_UNUSED_SERVICE FreePages;
    EFI_UNUSED_SERVICE GetMemoryMap;
    EFI_UNUSED_SERVICE AllocatePool;
    EFI_UNUSED_SERVICE FreePool;
    EFI_UNUSED_SERVICE CreateEvent;
    EFI_UNUSED_SERVICE SetTimer;
    EFI_UNUSED_SERVICE WaitForEvent;
    EFI_UNUSED_SERVICE SignalEvent;
    EFI_UNUSED_SERVICE CloseEvent;
    EFI_UNUSED_SERVICE CheckEvent;
    EFI_UNUSED_SERVICE InstallProtocolInterface;
    EFI_UNUSED_SERVICE ReinstallProtocolInterface;
    EFI_UNUSED_SERVICE UninstallProtocolInterface;
    EFI_UNUSED_SERVICE HandleProtocol;
    // Counts as a slot like the others; dropping it would move each later member down by 8 bytes.
    VOID* Reserved;
    EFI_UNUSED_SERVICE RegisterProtocolNotify;
    EFI_UNUSED_SERVICE LocateHandle;
    EFI_UNUSED_SERVICE LocateDevicePath;
    EFI_UNUSED_SERVICE InstallConfigurationTable;
    EFI_UNUSED_SERVICE LoadImage;
    EFI_UNUSED_SERVICE StartImage;
    EFI_UNUSED_SERVICE Exit;
    EFI_UNUSED_SERVICE UnloadImage;
    EFI_UNUSED_SERVICE ExitBootServices;
    EFI_UNUSED_SERVICE GetNextMonotonicCount;
    EFI_UNUSED_SERVICE Stall;
    EFI_UNUSED_SERVICE SetWatchdogTimer;
    EFI_UNUSED_SERVICE ConnectController;
    EFI_UNUSED_SERVICE DisconnectController;
    EFI_UNUSED_SERVICE OpenProtocol;
    EFI_UNUSED_SERVICE CloseProtocol;
    EFI_UNUSED_SERVICE OpenProtocolInformation;
    EFI_UNUSED_SERVICE ProtocolsPerHandle;
    EFI_UNUSED_SERVICE LocateHandleBuffer;
    EFI_LOCATE_PROTOCOL LocateProtocol;
};
static_assert(__builtin_offsetof(EFI_BOOT_SERVICES, LocateProtocol) == 0x140);

// DataSize works both ways: the caller passes the buffer's capacity in bytes and gets the
// variable's size back. It must therefore be set before each call. Attributes may be null when the
// caller does not need them.
typedef EFI_STATUS(EFIAPI* EFI_GET_VARIABLE)(const CHAR16* VariableName, const EFI_GUID* VendorGuid,
                                             UINT32* Attributes, UINTN* DataSize, VOID* Data);

// Cut short like the boot services: 24 header bytes plus six slots of 8 put GetVariable at 72, or
// 0x48.
struct EFI_RUNTIME_SERVICES {
    EFI_TABLE_HEADER Hdr;
    EFI_UNUSED_SERVICE GetTime;
    EFI_UNUSED_SERVICE SetTime;
    EFI_UNUSED_SERVICE GetWakeupTime;
    EFI_UNUSED_SERVICE SetWakeupTime;
    EFI_UNUSED_SERVICE SetVirtualAddressMap;
    EFI_UNUSED_SERVICE ConvertPointer;
    EFI_GET_VARIABLE GetVariable;
};
static_assert(__builtin_offsetof(EFI_RUNTIME_SERVICES, GetVariable) == 0x48);

// Declared in full, unlike the two service tables. FirmwareRevision ends at 36, and the compiler
// adds 4 bytes of padding so that ConsoleInHandle starts at 40; the pointers that follow bring
// RuntimeServices to 88 and BootServices to 96.
struct EFI_SYSTEM_TABLE {
    EFI_TABLE_HEADER Hdr;
    CHAR16* FirmwareVendor;
    UINT32 FirmwareRevision;
    EFI_HANDLE ConsoleInHandle;
    VOID* ConIn;
    EFI_HANDLE ConsoleOutHandle;
    VOID* ConOut;
    EFI_HANDLE StandardErrorHandle;
    VOID* StdErr;
    EFI_RUNTIME_SERVICES* RuntimeServices;
    EFI_BOOT_SERVICES* BootServices;
    UINTN NumberOfTableEntries;
    EFI_CONFIGURATION_TABLE* ConfigurationTable;
};
static_assert(__builtin_offsetof(EFI_SYSTEM_TABLE, RuntimeServices) == 88);
static_assert(__builtin_offsetof(EFI_SYSTEM_TABLE, BootServices) == 96);
static_assert(sizeof(EFI_SYSTEM_TABLE) == 120);
