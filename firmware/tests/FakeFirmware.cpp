/*
 * Builds a small set of UEFI and SMM tables in memory and answers the calls a driver makes through
 * them. The constructor points the tables at static functions; since those get no context, they
 * reach the fake through one global pointer. A driver starts from the system table, asks
 * LocateProtocol for the SMM base protocol, gets the SMM system table from that, and there finds
 * the dispatch protocols and the runtime services. The config decides which of these lookups fail.
 * Registrations and variable reads are kept for the test to inspect afterwards.
 */
#include "firmware/tests/FakeFirmware.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "firmware/SleepWakeSmm.h"

namespace fake {
namespace {

// A second fake would replace the first here, and destroying either one clears the pointer, so
// their lifetimes must not overlap.
FakeFirmware* gActive = nullptr;

// Aborts instead of returning a status, because a driver could take an error status for a normal
// platform answer.
FakeFirmware& Active() {
    if (gActive == nullptr) {
        std::fprintf(stderr, "firmware service called with no fake firmware installed\n");
        std::abort();
    }
    return *gActive;
}

// Entries that must not be taken for the SMM runtime services: other tables, and a GUID
// that differs from it only in its last byte.
constexpr EFI_GUID kOtherTable = {0x8868E871, 0xE4F1, 0x11D3, {0xBC, 0x22, 0x00, 0x80, 0xC7, 0x3C, 0x88, 0x81}};
constexpr EFI_GUID kNearMiss = {0x395C33FE, 0x287F, 0x413E, {0xA0, 0x55, 0x80, 0x88, 0xC0, 0xE1, 0xD4, 0x3F}};
// Only the address matters: a driver that picks one of the wrong entries gets this int and not a
// services table.
int gOtherTable = 0;

const char* HandlerName(EFI_SMM_HANDLER_ENTRY_POINT2 handler) {
    if (handler == S3EntryHandler) return "S3EntryHandler";
    if (handler == S4EntryHandler) return "S4EntryHandler";
    if (handler == S5EntryHandler) return "S5EntryHandler";
    return handler == nullptr ? "null" : "an unknown function";
}

}  // namespace

// The runner compares registrations through this text, so a field left out here would go
// unchecked.
std::string Describe(const Registration& r) {
    std::string text = r.dispatcher == Dispatcher::Sx
                           ? "Sx{type " + std::to_string(r.type) + ", phase " + std::to_string(r.phase) + "}"
                           : "PowerButton{phase " + std::to_string(r.phase) + "}";
    return text + " -> " + HandlerName(r.handler);
}

// The tables hold pointers into this object, so it must stay in place and outlive every driver
// call; copying is deleted for the same reason.
FakeFirmware::FakeFirmware(FirmwareConfig c, SetupVariable s) : config(c), setup(std::move(s)) {
    bootServices.LocateProtocol = LocateProtocol;
    systemRuntime.GetVariable = SystemGetVariable;
    smmRuntime.GetVariable = SmmGetVariable;
    systemTable.BootServices = &bootServices;
    systemTable.RuntimeServices = &systemRuntime;
    smmBase2.InSmm = InSmm;
    smmBase2.GetSmstLocation = GetSmstLocation;

    // The real entry comes last, so a search has to pass both wrong ones to reach it.
    smmConfiguration[0] = {kOtherTable, &gOtherTable};
    smmConfiguration[1] = {kNearMiss, &gOtherTable};
    smmConfiguration[2] = {EFI_SMM_RUNTIME_SERVICES_TABLE_GUID, &smmRuntime};
    smst.SmmConfigurationTable = smmConfiguration;
    // All three entries are filled either way. A count of 2 hides the last one from a search that
    // honours the count.
    smst.NumberOfTableEntries = config.smmRuntimeEntry ? 3 : 2;
    smst.SmmLocateProtocol = SmmLocateProtocol;

    sxDispatch.Register = SxRegister;
    powerButtonDispatch.Register = PowerButtonRegister;
    gActive = this;
}

FakeFirmware::~FakeFirmware() {
    gActive = nullptr;
}

// Returns the first match in registration order. A registration that was answered with an error is
// found as well.
EFI_SMM_HANDLER_ENTRY_POINT2 FakeFirmware::Handler(Dispatcher dispatcher, INT32 type) const {
    for (const Registration& r : registrations)
        if (r.dispatcher == dispatcher && (dispatcher == Dispatcher::PowerButton || r.type == type)) return r.handler;
    return nullptr;
}

// Knows only the SMM base protocol; the dispatch protocols are found through SmmLocateProtocol
// alone. On failure *interface is left unwritten.
EFI_STATUS EFIAPI FakeFirmware::LocateProtocol(const EFI_GUID* protocol, VOID*, VOID** interface) {
    FakeFirmware& f = Active();
    if (!GuidEquals(*protocol, EFI_SMM_BASE2_PROTOCOL_GUID)) return EFI_NOT_FOUND;
    if (EFI_ERROR(f.config.smmBase2)) return f.config.smmBase2;
    *interface = &f.smmBase2;
    return EFI_SUCCESS;
}

// The call succeeds even when the answer is "not in SMM", so the driver has to look at the flag
// and not just the status.
EFI_STATUS EFIAPI FakeFirmware::InSmm(const EFI_SMM_BASE2_PROTOCOL*, BOOLEAN* inSmram) {
    *inSmram = Active().config.inSmm;
    return EFI_SUCCESS;
}

EFI_STATUS EFIAPI FakeFirmware::GetSmstLocation(const EFI_SMM_BASE2_PROTOCOL*, EFI_SMM_SYSTEM_TABLE2** smst) {
    FakeFirmware& f = Active();
    if (EFI_ERROR(f.config.smst)) return f.config.smst;
    *smst = &f.smst;
    return EFI_SUCCESS;
}

EFI_STATUS EFIAPI FakeFirmware::SmmLocateProtocol(const EFI_GUID* protocol, VOID*, VOID** interface) {
    FakeFirmware& f = Active();
    if (GuidEquals(*protocol, EFI_SMM_SX_DISPATCH2_PROTOCOL_GUID)) {
        if (EFI_ERROR(f.config.sxDispatch)) return f.config.sxDispatch;
        *interface = &f.sxDispatch;
        return EFI_SUCCESS;
    }
    if (GuidEquals(*protocol, EFI_SMM_POWER_BUTTON_DISPATCH2_PROTOCOL_GUID)) {
        if (EFI_ERROR(f.config.powerButtonDispatch)) return f.config.powerButtonDispatch;
        *interface = &f.powerButtonDispatch;
        return EFI_SUCCESS;
    }
    return EFI_NOT_FOUND;
}

EFI_STATUS EFIAPI FakeFirmware::SxRegister(const EFI_SMM_SX_DISPATCH2_PROTOCOL* self,
                                           EFI_SMM_HANDLER_ENTRY_POINT2 handler,
                                           const EFI_SMM_SX_REGISTER_CONTEXT* context, EFI_HANDLE* handle) {
    FakeFirmware& f = Active();
    // A call with the wrong protocol pointer is refused before it is recorded, so it shows up as a
    // missing registration.
    if (self != &f.sxDispatch || context == nullptr || handle == nullptr) return EFI_INVALID_PARAMETER;
    // Recorded before the configured status is returned, so a failing registration is still
    // listed.
    f.registrations.push_back({Dispatcher::Sx, handler, context->Type, context->Phase});
    *handle = reinterpret_cast<EFI_HANDLE>(static_cast<UINTN>(0xD15A0000 + ++f.handleCounter));
    // By now the handle is written even if this status is an error. Both dispatchers share the
    // counter: the first handle is 0xD15A0001, the fourth 0xD15A0004.
    return f.config.registerResult;
}

EFI_STATUS EFIAPI FakeFirmware::PowerButtonRegister(const EFI_SMM_POWER_BUTTON_DISPATCH2_PROTOCOL* self,
                                                    EFI_SMM_HANDLER_ENTRY_POINT2 handler,
                                                    const EFI_SMM_POWER_BUTTON_REGISTER_CONTEXT* context,
                                                    EFI_HANDLE* handle) {
    FakeFirmware& f = Active();
    if (self != &f.powerButtonDispatch || context == nullptr || handle == nullptr) return EFI_INVALID_PARAMETER;
    f.registrations.push_back({Dispatcher::PowerButton, handler, 0, context->Phase});
    *handle = reinterpret_cast<EFI_HANDLE>(static_cast<UINTN>(0xD15A0000 + ++f.handleCounter));
    return f.config.registerResult;
}

// This wrapper and the next differ only in the tag they pass, which tells a test whose table the
// driver used.
EFI_STATUS EFIAPI FakeFirmware::SmmGetVariable(const CHAR16* name, const EFI_GUID* guid, UINT32* attributes,
                                               UINTN* size, VOID* data) {
    return Active().GetVariable(VariableTable::Smm, name, guid, attributes, size, data);
}

EFI_STATUS EFIAPI FakeFirmware::SystemGetVariable(const CHAR16* name, const EFI_GUID* guid, UINT32* attributes,
                                                  UINTN* size, VOID* data) {
    return Active().GetVariable(VariableTable::System, name, guid, attributes, size, data);
}

// Behaves as the UEFI variable service does: a buffer too small gets the needed size back
// and no data.
EFI_STATUS FakeFirmware::GetVariable(VariableTable table, const CHAR16* name, const EFI_GUID* guid,
                                     UINT32* attributes, UINTN* size, VOID* data) {
    // Recorded before any check, so failed reads count too. *size is saved now because the code
    // below may overwrite it.
    variableReads.push_back({table, name, GuidEquals(*guid, SETUP_VARIABLE_GUID), attributes != nullptr,
                             *size, data});
    if (std::u16string(name) != u"Setup" || !GuidEquals(*guid, SETUP_VARIABLE_GUID)) return EFI_NOT_FOUND;
    switch (setup.kind) {
    case SetupVariable::Kind::Missing:
        return EFI_NOT_FOUND;
    case SetupVariable::Kind::DeviceError:
        // Leaves 0xFF in the whole offered buffer, so a driver that ignores the error cannot
        // mistake it for zeros.
        std::memset(data, 0xFF, *size);
        return EFI_DEVICE_ERROR;
    case SetupVariable::Kind::Stored:
        break;
    }
    // A 495-byte variable and a 494-byte buffer end here with *size set to 495. A 478-byte
    // variable passes.
    if (*size < setup.size) {
        *size = setup.size;
        return EFI_BUFFER_TOO_SMALL;
    }
    std::vector<UINT8> content(setup.size, 0);
    // Unlisted bytes stay 0. An offset at or past the size makes at() throw instead of writing
    // outside the vector.
    for (const SetupByte& b : setup.bytes) content.at(b.offset) = b.value;
    // Copies only the stored length; the rest of a larger buffer keeps its old content.
    std::memcpy(data, content.data(), content.size());
    *size = setup.size;
    if (attributes != nullptr) *attributes = 0x7;  // non-volatile, boot and runtime access
    return EFI_SUCCESS;
}

}  // namespace fake
