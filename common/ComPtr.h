/*
 * Takes over references that callers already own, through Reset or PutVoid, and does not call
 * AddRef itself.
 */
#pragma once
// Owner of one COM interface pointer: released exactly once, move-only.
#include <unknwn.h>

#include <utility>

template <typename Interface>
class ComPtr {
public:
    ComPtr() = default;
    ComPtr(ComPtr&& o) noexcept : pointer(std::exchange(o.pointer, nullptr)) {}
    ComPtr& operator=(ComPtr&& o) noexcept
    {
        // The source is emptied before the old pointer is released; the self-check keeps an object
        // moved onto itself from losing its pointer.
        if (this != &o) Reset(std::exchange(o.pointer, nullptr));
        return *this;
    }
    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;
    ~ComPtr() { Reset(); }

    Interface* Get() const { return pointer; }
    Interface* operator->() const { return pointer; }
    explicit operator bool() const { return pointer != nullptr; }

    void Reset(Interface* next = nullptr)
    {
        if (pointer) pointer->Release();
        pointer = next;
    }
    // For out-parameters of CoCreateInstance and QueryInterface.
    void** PutVoid()
    {
        // The callee overwrites the pointer, so a reference still held would leak without this
        // release.
        Reset();
        return reinterpret_cast<void**>(&pointer);
    }

private:
    Interface* pointer = nullptr;
};
