// The SMI handlers for S3, S4 and S5 entry and the power button. They run one at a time
// inside SMI handling, read only SetupCopy, and do nothing but register accesses: no
// allocation, no variable services, no waits beyond the port-0xED delay.
#include "firmware/BoardAccess.h"
#include "firmware/HwAccess.h"
#include "firmware/SleepWakeSmm.h"

namespace {

UINT8 Setup(UINTN offset) {
    return SetupCopy[offset];
}

void ClearSioWakeEvents() {
    SioSelectDevice(SIO_DEVICE_EVENTS);
    SioWrite(0xE0, static_cast<UINT8>(SioRead(0xE0) & 0x9F));
}

void ActivateStandbyDevice() {
    SioSelectDevice(SIO_DEVICE_STANDBY);
    SioWrite(0x30, static_cast<UINT8>(SioRead(0x30) | 0x01));
}

void ApplyChipsetWakeBits() {
    MmioWrite8(CHIPSET_WAKE_3BB, static_cast<UINT8>(MmioRead8(CHIPSET_WAKE_3BB) | 0x40));
    MmioWrite16(CHIPSET_WAKE_800, static_cast<UINT16>(MmioRead16(CHIPSET_WAKE_800) | 0x4000));
    MmioWrite16(CHIPSET_WAKE_802, static_cast<UINT16>(MmioRead16(CHIPSET_WAKE_802) & 0xBFFF));
}

void ApplySetup325To326() {
    SioSelectDevice(SIO_DEVICE_EVENTS);
    UINT8 events = SioRead(0xE0);
    if (Setup(SETUP_SIO_WAKE) != 0) {
        SioWrite(0xE0, static_cast<UINT8>(events | 0x63));
        (void)SioRead(0xE3);  // only the read itself matters
    } else {
        SioWrite(0xE0, static_cast<UINT8>(events & 0x9F));
    }
    if (Setup(SETUP_CHIPSET_WAKE) != 0) ApplyChipsetWakeBits();
}

void ApplySetup327() {
    UINT8 standby = HwPageRead(0x69);
    if (Setup(SETUP_WAKE_327) != 0)
        standby = static_cast<UINT8>(standby & ~0x01);
    else
        standby = static_cast<UINT8>(standby | 0x01);
    HwPageWrite(0x69, standby);

    if (Setup(SETUP_WAKE_327) != 0) {
        ApplyChipsetWakeBits();
    } else {
        // The page access left device 0x0B selected.
        SioSelectDevice(SIO_DEVICE_EVENTS);
        SioWrite(0xE0, static_cast<UINT8>(SioRead(0xE0) & 0xF7));
    }
}

void ArmRtcAlarm(UINT8 day, UINT8 hour, UINT8 minute, UINT8 second) {
    // The day-of-month alarm sits at index 0x0D, above the range CmosWrite converts.
    IoWrite8(RTC_INDEX_PORT, 0x0D | RTC_NMI_DISABLE);
    IoWrite8(RTC_DATA_PORT, ToBcd(day));
    CmosWrite(0x05, hour);
    CmosWrite(0x03, minute);
    CmosWrite(0x01, second);

    IoWrite16(PM1_STATUS_PORT, static_cast<UINT16>(IoRead16(PM1_STATUS_PORT) | PM1_RTC_BIT));
    IoWrite16(PM1_ENABLE_PORT, static_cast<UINT16>(IoRead16(PM1_ENABLE_PORT) | PM1_RTC_BIT));

    // Reading register C clears a stale alarm flag so the new alarm can raise one.
    IoWrite8(RTC_INDEX_PORT, 0x0C | RTC_NMI_DISABLE);
    (void)IoRead8(RTC_DATA_PORT);

    IoWrite8(RTC_INDEX_PORT, 0x0B | RTC_NMI_DISABLE);
    UINT8 control = IoRead8(RTC_DATA_PORT);
    IoWrite8(RTC_INDEX_PORT, 0x0B | RTC_NMI_DISABLE);
    IoWrite8(RTC_DATA_PORT, static_cast<UINT8>(control | 0x20));

    IoWrite8(PIC_SLAVE_MASK_PORT, static_cast<UINT8>(IoRead8(PIC_SLAVE_MASK_PORT) & 0xFE));
    IoWrite8(PIC_MASTER_MASK_PORT, static_cast<UINT8>(IoRead8(PIC_MASTER_MASK_PORT) & 0xFB));

    IoWrite8(PM1_CONTROL_PORT, static_cast<UINT8>(IoRead8(PM1_CONTROL_PORT) | PM1_SCI_EN));
}

void ApplyRtcWakeSetting() {
    switch (Setup(SETUP_RTC_WAKE)) {
    case 0:
        IoWrite16(PM1_ENABLE_PORT, static_cast<UINT16>(IoRead16(PM1_ENABLE_PORT) & ~PM1_RTC_BIT));
        break;
    case 1:
        ArmRtcAlarm(Setup(SETUP_RTC_DAY), Setup(SETUP_RTC_HOUR), Setup(SETUP_RTC_MINUTE),
                    Setup(SETUP_RTC_SECOND));
        break;
    default:
        break;
    }
    for (int i = 0; i < 3; ++i) (void)IoRead8(IO_DELAY_PORT);
}

}  // namespace

EFI_STATUS EFIAPI S3EntryHandler(EFI_HANDLE, const VOID*, VOID*, UINTN*) {
    return EFI_SUCCESS;
}

EFI_STATUS EFIAPI S4EntryHandler(EFI_HANDLE, const VOID*, VOID*, UINTN*) {
    if (Setup(SETUP_SIO_WAKE) == 0) ClearSioWakeEvents();
    if (Setup(SETUP_STANDBY_DEVICE) == 2) ActivateStandbyDevice();
    return EFI_SUCCESS;
}

EFI_STATUS EFIAPI S5EntryHandler(EFI_HANDLE, const VOID*, VOID*, UINTN*) {
    if (mSetupPresent) {
        ApplySetup325To326();
        ApplySetup327();
        ApplyRtcWakeSetting();
    }
    if (Setup(SETUP_STANDBY_DEVICE) != 0) ActivateStandbyDevice();
    if (Setup(SETUP_CHIPSET_WAKE) != 0 || Setup(SETUP_STANDBY_480) != 0) {
        HwPageWrite(0x60, static_cast<UINT8>(HwPageRead(0x60) | 0x20));
        HwPageWrite(0x62, static_cast<UINT8>(HwPageRead(0x62) & 0xDF));
    } else {
        HwPageWrite(0x60, static_cast<UINT8>(HwPageRead(0x60) & 0xDF));
    }
    return EFI_SUCCESS;
}
