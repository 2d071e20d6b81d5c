// The four memory routines the compiler may call on its own for block copies and
// clears. The image links no C library, so it carries them; this file is built with
// -fno-tree-loop-distribute-patterns so that the loops are not turned back into calls.
#include "firmware/Uefi.h"

extern "C" {

void* memset(void* destination, int value, UINTN count) {
    auto* d = static_cast<UINT8*>(destination);
    for (UINTN i = 0; i < count; ++i) d[i] = static_cast<UINT8>(value);
    return destination;
}

void* memcpy(void* destination, const void* source, UINTN count) {
    auto* d = static_cast<UINT8*>(destination);
    const auto* s = static_cast<const UINT8*>(source);
    for (UINTN i = 0; i < count; ++i) d[i] = s[i];
    return destination;
}

void* memmove(void* destination, const void* source, UINTN count) {
    auto* d = static_cast<UINT8*>(destination);
    const auto* s = static_cast<const UINT8*>(source);
    if (d < s) {
        for (UINTN i = 0; i < count; ++i) d[i] = s[i];
    } else {
        for (UINTN i = count; i > 0; --i) d[i - 1] = s[i - 1];
    }
    return destination;
}

int memcmp(const void* left, const void* right, UINTN count) {
    const auto* a = static_cast<const UINT8*>(left);
    const auto* b = static_cast<const UINT8*>(right);
    for (UINTN i = 0; i < count; ++i)
        if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
    return 0;
}

}  // extern "C"
