// Module state and the entry sequence: find the SMM services, register the handlers, read
// the setup once and apply its load-time setting.
#include "firmware/SleepWakeSmm.h"

#include "firmware/BoardAccess.h"
#include "firmware/HwAccess.h"

// Module state (what each holds: SleepWakeSmm.h). Only the entry writes it; the values
// here are those of a freshly loaded image, so nothing runs before the entry.
constinit UINT8 SetupCopy[SETUP_VARIABLE_SIZE] = {};
constinit BOOLEAN mSetupPresent = TRUE;
constinit EFI_SMM_SYSTEM_TABLE2* mSmst = nullptr;
constinit EFI_RUNTIME_SERVICES* mSmmRuntimeServices = nullptr;

namespace {

// Registration contexts: the dispatchers may keep the pointers, so they live in the image.
constinit const EFI_SMM_SX_REGISTER_CONTEXT kS3Entry = {SxS3, SxEntry};
constinit const EFI_SMM_SX_REGISTER_CONTEXT kS4Entry = {SxS4, SxEntry};
constinit const EFI_SMM_SX_REGISTER_CONTEXT kS5Entry = {SxS5, SxEntry};
constinit const EFI_SMM_POWER_BUTTON_REGISTER_CONTEXT kPowerButtonEntry = {EfiPowerButtonEntry};

EFI_RUNTIME_SERVICES* FindSmmRuntimeServices(const EFI_SMM_SYSTEM_TABLE2* smst) {
    for (UINTN i = 0; i < smst->NumberOfTableEntries; ++i) {
        const EFI_CONFIGURATION_TABLE& entry = smst->SmmConfigurationTable[i];
        if (GuidEquals(entry.VendorGuid, EFI_SMM_RUNTIME_SERVICES_TABLE_GUID))
            return static_cast<EFI_RUNTIME_SERVICES*>(entry.VendorTable);
    }
    return nullptr;
}

void ReadSetup() {
    UINTN size = SETUP_VARIABLE_SIZE;
    EFI_STATUS status = mSmmRuntimeServices->GetVariable(SETUP_VARIABLE_NAME, &SETUP_VARIABLE_GUID,
                                                         nullptr, &size, SetupCopy);
    if (EFI_ERROR(status)) {
        // A larger variable (EFI_BUFFER_TOO_SMALL) included: the handlers then act on zeros,
        // whatever a failing GetVariable may have left in the buffer.
        mSetupPresent = FALSE;
        for (UINT8& byte : SetupCopy) byte = 0;
    }
}

// Byte 477 picks one of two settings of the Super I/O event registers 0xEB and 0xE7 and of
// the chipset byte 0xFED8035B. Device 0x0A is selected whatever the value.
void ApplyLoadSetting() {
    SioSelectDevice(SIO_DEVICE_EVENTS);
    switch (SetupCopy[SETUP_LOAD_SETTING]) {
    case 1:
        SioWrite(0xEB, static_cast<UINT8>((SioRead(0xEB) & 0xBF) | 0x20));
        SioWrite(0xE7, static_cast<UINT8>(SioRead(0xE7) | 0x10));
        MmioWrite8(CHIPSET_MISC_35B, static_cast<UINT8>((MmioRead8(CHIPSET_MISC_35B) & 0xFD) | 0x05));
        break;
    case 2:
        SioWrite(0xEB, static_cast<UINT8>(SioRead(0xEB) & 0x9F));
        SioWrite(0xE7, static_cast<UINT8>(SioRead(0xE7) & 0xEF));
        MmioWrite8(CHIPSET_MISC_35B, static_cast<UINT8>((MmioRead8(CHIPSET_MISC_35B) & 0xFC) | 0x04));
        break;
    default:
        break;
    }
}

}  // namespace

extern "C" EFI_STATUS EFIAPI SleepWakeSmmEntryPoint(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable) {
    (void)ImageHandle;

    VOID* interface = nullptr;
    EFI_STATUS status = SystemTable->BootServices->LocateProtocol(&EFI_SMM_BASE2_PROTOCOL_GUID, nullptr, &interface);
    if (EFI_ERROR(status)) return status;
    const auto* smmBase = static_cast<const EFI_SMM_BASE2_PROTOCOL*>(interface);

    // The image is also loaded outside SMM; that load has nothing to do.
    BOOLEAN inSmram = FALSE;
    smmBase->InSmm(smmBase, &inSmram);
    if (!inSmram) return EFI_SUCCESS;

    status = smmBase->GetSmstLocation(smmBase, &mSmst);
    if (EFI_ERROR(status)) return status;

    mSmmRuntimeServices = FindSmmRuntimeServices(mSmst);
    if (mSmmRuntimeServices == nullptr) mSmmRuntimeServices = SystemTable->RuntimeServices;

    interface = nullptr;
    status = mSmst->SmmLocateProtocol(&EFI_SMM_SX_DISPATCH2_PROTOCOL_GUID, nullptr, &interface);
    if (EFI_ERROR(status)) return status;
    const auto* sxDispatch = static_cast<const EFI_SMM_SX_DISPATCH2_PROTOCOL*>(interface);

    // The handlers stay registered for the whole boot, so their handles are not kept; a
    // failed registration leaves the others working.
    EFI_HANDLE handle = nullptr;
    sxDispatch->Register(sxDispatch, S3EntryHandler, &kS3Entry, &handle);
    sxDispatch->Register(sxDispatch, S4EntryHandler, &kS4Entry, &handle);
    sxDispatch->Register(sxDispatch, S5EntryHandler, &kS5Entry, &handle);

    // Without a power-button dispatcher only the button goes unhandled: the sleep handlers
    // still need the setup, or they would disarm wake sources the user enabled.
    interface = nullptr;
    status = mSmst->SmmLocateProtocol(&EFI_SMM_POWER_BUTTON_DISPATCH2_PROTOCOL_GUID, nullptr, &interface);
    if (!EFI_ERROR(status)) {
        const auto* powerButton = static_cast<const EFI_SMM_POWER_BUTTON_DISPATCH2_PROTOCOL*>(interface);
        powerButton->Register(powerButton, S5EntryHandler, &kPowerButtonEntry, &handle);
    }

    ReadSetup();
    ApplyLoadSetting();

    // Registered handlers keep the image loaded, whatever the setup held.
    return EFI_SUCCESS;
}
