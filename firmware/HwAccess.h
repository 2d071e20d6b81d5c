// The one door to the hardware. Every port and memory-mapped register access of the
// driver goes through these eight calls, so each is made exactly once, at its width and in
// program order. The image implements them with in/out instructions and volatile accesses
// (HwAccessImage.cpp); the host tests implement them on a simulated bus that logs them.
#pragma once

#include "firmware/Uefi.h"

UINT8 IoRead8(UINT16 port);
UINT16 IoRead16(UINT16 port);
void IoWrite8(UINT16 port, UINT8 value);
void IoWrite16(UINT16 port, UINT16 value);

UINT8 MmioRead8(UINTN address);
UINT16 MmioRead16(UINTN address);
void MmioWrite8(UINTN address, UINT8 value);
void MmioWrite16(UINTN address, UINT16 value);
