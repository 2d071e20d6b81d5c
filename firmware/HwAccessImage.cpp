// Port and memory-mapped accesses of the firmware image. The "memory" clobbers keep the
// compiler from moving ordinary loads and stores across a device access; the volatile
// pointers keep every register access single, unmerged and at its own width.
#include "firmware/HwAccess.h"

UINT8 IoRead8(UINT16 port) {
    UINT8 value;
    __asm__ __volatile__("inb %w1, %b0" : "=a"(value) : "Nd"(port) : "memory");
    return value;
}

UINT16 IoRead16(UINT16 port) {
    UINT16 value;
    __asm__ __volatile__("inw %w1, %w0" : "=a"(value) : "Nd"(port) : "memory");
    return value;
}

void IoWrite8(UINT16 port, UINT8 value) {
    __asm__ __volatile__("outb %b0, %w1" : : "a"(value), "Nd"(port) : "memory");
}

void IoWrite16(UINT16 port, UINT16 value) {
    __asm__ __volatile__("outw %w0, %w1" : : "a"(value), "Nd"(port) : "memory");
}

UINT8 MmioRead8(UINTN address) {
    return *reinterpret_cast<volatile UINT8*>(address);
}

UINT16 MmioRead16(UINTN address) {
    return *reinterpret_cast<volatile UINT16*>(address);
}

void MmioWrite8(UINTN address, UINT8 value) {
    *reinterpret_cast<volatile UINT8*>(address) = value;
}

void MmioWrite16(UINTN address, UINT16 value) {
    *reinterpret_cast<volatile UINT16*>(address) = value;
}
