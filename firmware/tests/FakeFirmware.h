// Fake UEFI and PI tables for the host tests: a system table with boot and runtime
// services, the SMM Base2 protocol, an SMM system table with its configuration table and
// the two dispatch protocols. What the driver registers and every GetVariable call are
// recorded. Only one fake is installed at a time (the services have no context pointer).
#pragma once

#include <string>
#include <vector>

#include "firmware/PiSmm.h"
#include "firmware/Uefi.h"

namespace fake {

enum class Dispatcher { Sx, PowerButton };

struct Registration {
    Dispatcher dispatcher;
    EFI_SMM_HANDLER_ENTRY_POINT2 handler;
    INT32 type;  // sleep type; 0 for the power button
    INT32 phase;
    bool operator==(const Registration&) const = default;
};
std::string Describe(const Registration& r);

// Which runtime-services table a GetVariable call went through.
enum class VariableTable { None, Smm, System };

struct VariableRead {
    VariableTable table;
    std::u16string name;
    bool setupGuid;
    bool attributesRequested;
    UINTN sizeOffered;
    const VOID* buffer;
};

// How the platform answers. A status other than EFI_SUCCESS makes the lookup fail with it.
struct FirmwareConfig {
    EFI_STATUS smmBase2 = EFI_SUCCESS;
    BOOLEAN inSmm = TRUE;
    EFI_STATUS smst = EFI_SUCCESS;
    EFI_STATUS sxDispatch = EFI_SUCCESS;
    EFI_STATUS powerButtonDispatch = EFI_SUCCESS;
    bool smmRuntimeEntry = true;  // the SMM configuration table lists runtime services
    EFI_STATUS registerResult = EFI_SUCCESS;  // what both dispatchers' Register answer
};

struct SetupByte {
    UINTN offset;
    UINT8 value;
};

// The "Setup" variable as the variable store holds it.
struct SetupVariable {
    enum class Kind { Stored, Missing, DeviceError };
    Kind kind = Kind::Stored;
    UINTN size = 494;
    std::vector<SetupByte> bytes;

    static SetupVariable Stored(std::vector<SetupByte> bytes, UINTN size = 494) {
        return {Kind::Stored, size, std::move(bytes)};
    }
    static SetupVariable Missing() { return {Kind::Missing, 0, {}}; }
    // Fails with EFI_DEVICE_ERROR after scribbling over the caller's buffer.
    static SetupVariable Unreadable() { return {Kind::DeviceError, 0, {}}; }
};

class FakeFirmware {
public:
    FakeFirmware(FirmwareConfig config, SetupVariable setup);
    ~FakeFirmware();
    FakeFirmware(const FakeFirmware&) = delete;
    FakeFirmware& operator=(const FakeFirmware&) = delete;

    EFI_SYSTEM_TABLE* SystemTable() { return &systemTable; }
    const std::vector<Registration>& Registrations() const { return registrations; }
    const std::vector<VariableRead>& VariableReads() const { return variableReads; }
    // The handler registered for a sleep type (or the power button), or nullptr.
    EFI_SMM_HANDLER_ENTRY_POINT2 Handler(Dispatcher dispatcher, INT32 type) const;

private:
    static EFI_STATUS EFIAPI LocateProtocol(const EFI_GUID* protocol, VOID* registration, VOID** interface);
    static EFI_STATUS EFIAPI InSmm(const EFI_SMM_BASE2_PROTOCOL* self, BOOLEAN* inSmram);
    static EFI_STATUS EFIAPI GetSmstLocation(const EFI_SMM_BASE2_PROTOCOL* self, EFI_SMM_SYSTEM_TABLE2** smst);
    static EFI_STATUS EFIAPI SmmLocateProtocol(const EFI_GUID* protocol, VOID* registration, VOID** interface);
    static EFI_STATUS EFIAPI SxRegister(const EFI_SMM_SX_DISPATCH2_PROTOCOL* self,
                                        EFI_SMM_HANDLER_ENTRY_POINT2 handler,
                                        const EFI_SMM_SX_REGISTER_CONTEXT* context, EFI_HANDLE* handle);
    static EFI_STATUS EFIAPI PowerButtonRegister(const EFI_SMM_POWER_BUTTON_DISPATCH2_PROTOCOL* self,
                                                 EFI_SMM_HANDLER_ENTRY_POINT2 handler,
                                                 const EFI_SMM_POWER_BUTTON_REGISTER_CONTEXT* context,
                                                 EFI_HANDLE* handle);
    static EFI_STATUS EFIAPI SmmGetVariable(const CHAR16* name, const EFI_GUID* guid, UINT32* attributes,
                                            UINTN* size, VOID* data);
    static EFI_STATUS EFIAPI SystemGetVariable(const CHAR16* name, const EFI_GUID* guid, UINT32* attributes,
                                               UINTN* size, VOID* data);
    EFI_STATUS GetVariable(VariableTable table, const CHAR16* name, const EFI_GUID* guid, UINT32* attributes,
                           UINTN* size, VOID* data);

    FirmwareConfig config;
    SetupVariable setup;
    EFI_SYSTEM_TABLE systemTable{};
    EFI_BOOT_SERVICES bootServices{};
    EFI_RUNTIME_SERVICES systemRuntime{};
    EFI_RUNTIME_SERVICES smmRuntime{};
    EFI_SMM_BASE2_PROTOCOL smmBase2{};
    EFI_SMM_SYSTEM_TABLE2 smst{};
    EFI_CONFIGURATION_TABLE smmConfiguration[3]{};
    EFI_SMM_SX_DISPATCH2_PROTOCOL sxDispatch{};
    EFI_SMM_POWER_BUTTON_DISPATCH2_PROTOCOL powerButtonDispatch{};
    std::vector<Registration> registrations;
    std::vector<VariableRead> variableReads;
    int handleCounter = 0;
};

}  // namespace fake
