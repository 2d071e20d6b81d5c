#pragma once
// One owner type per handle kind: move-only, closes exactly once, and keeps the
// caller's last-error value across the close so that failure paths can still report it.
#include <windows.h>

template <typename Traits>
class UniqueHandle {
public:
    using Handle = typename Traits::Handle;

    UniqueHandle() = default;
    explicit UniqueHandle(Handle h) : value(h) {}
    UniqueHandle(UniqueHandle&& o) noexcept : value(o.Release()) {}
    UniqueHandle& operator=(UniqueHandle&& o) noexcept
    {
        if (this != &o) Reset(o.Release());
        return *this;
    }
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;
    ~UniqueHandle() { Reset(); }

    Handle Get() const { return value; }
    explicit operator bool() const { return Traits::IsValid(value); }

    Handle Release()
    {
        Handle h = value;
        value = Traits::Invalid();
        return h;
    }

    void Reset(Handle next = Traits::Invalid())
    {
        if (Traits::IsValid(value)) {
            DWORD kept = ::GetLastError();
            Traits::Close(value);
            ::SetLastError(kept);
        }
        value = next;
    }

    // For out-parameters: releases what is held and hands out the slot.
    Handle* Put()
    {
        Reset();
        return &value;
    }

private:
    Handle value = Traits::Invalid();
};

// Kernel objects whose "none" is null: processes, threads, events, mappings.
struct KernelHandleTraits {
    using Handle = HANDLE;
    static Handle Invalid() { return nullptr; }
    static bool IsValid(Handle h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }
    static void Close(Handle h) { ::CloseHandle(h); }
};

// Files from CreateFileW, whose "none" is INVALID_HANDLE_VALUE.
struct FileHandleTraits {
    using Handle = HANDLE;
    static Handle Invalid() { return INVALID_HANDLE_VALUE; }
    static bool IsValid(Handle h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }
    static void Close(Handle h) { ::CloseHandle(h); }
};

struct RegKeyTraits {
    using Handle = HKEY;
    static Handle Invalid() { return nullptr; }
    static bool IsValid(Handle h) { return h != nullptr; }
    static void Close(Handle h) { ::RegCloseKey(h); }
};

struct FindHandleTraits {
    using Handle = HANDLE;
    static Handle Invalid() { return INVALID_HANDLE_VALUE; }
    static bool IsValid(Handle h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }
    static void Close(Handle h) { ::FindClose(h); }
};

using UniqueKernelHandle = UniqueHandle<KernelHandleTraits>;
using UniqueFile = UniqueHandle<FileHandleTraits>;
using UniqueRegKey = UniqueHandle<RegKeyTraits>;
using UniqueFindHandle = UniqueHandle<FindHandleTraits>;
