#include "firmware/BoardAccess.h"

#include "firmware/HwAccess.h"

namespace {

// Every register access is a configuration cycle of its own, so that no access depends on
// configuration mode having been left open by someone else.
void SioEnterConfig(UINT8 reg) {
    IoWrite8(SIO_INDEX_PORT, SIO_ENTER_KEY);
    IoWrite8(SIO_INDEX_PORT, SIO_ENTER_KEY);
    IoWrite8(SIO_INDEX_PORT, reg);
}

void SioExitConfig() {
    IoWrite8(SIO_INDEX_PORT, SIO_EXIT_KEY);
}

// Activates device 0x0B at I/O base 0x0A20 and opens page 2 at the given register.
void OpenStandbyPage(UINT8 reg) {
    SioSelectDevice(SIO_DEVICE_PAGE_WINDOW);
    SioWrite(0x30, 0x01);
    SioWrite(0x60, static_cast<UINT8>(PAGE_WINDOW_BASE >> 8));
    SioWrite(0x61, static_cast<UINT8>(PAGE_WINDOW_BASE & 0xFF));
    IoWrite8(PAGE_SELECT_PORT, PAGE_NONE);
    IoWrite8(PAGE_SELECT_PORT, PAGE_STANDBY);
    IoWrite8(PAGE_INDEX_PORT, reg);
}

}  // namespace

void SioSelectDevice(UINT8 device) {
    SioWrite(SIO_LDN_REGISTER, device);
}

UINT8 SioRead(UINT8 reg) {
    SioEnterConfig(reg);
    UINT8 value = IoRead8(SIO_DATA_PORT);
    SioExitConfig();
    return value;
}

void SioWrite(UINT8 reg, UINT8 value) {
    SioEnterConfig(reg);
    IoWrite8(SIO_DATA_PORT, value);
    SioExitConfig();
}

UINT8 HwPageRead(UINT8 reg) {
    OpenStandbyPage(reg);
    UINT8 value = IoRead8(PAGE_DATA_PORT);
    IoWrite8(PAGE_SELECT_PORT, PAGE_NONE);
    return value;
}

void HwPageWrite(UINT8 reg, UINT8 value) {
    OpenStandbyPage(reg);
    IoWrite8(PAGE_DATA_PORT, value);
    IoWrite8(PAGE_SELECT_PORT, PAGE_NONE);
}

void CmosWrite(UINT8 index, UINT8 value) {
    IoWrite8(RTC_INDEX_PORT, static_cast<UINT8>(index | RTC_NMI_DISABLE));
    IoWrite8(RTC_DATA_PORT, index <= 9 ? ToBcd(value) : value);
}
