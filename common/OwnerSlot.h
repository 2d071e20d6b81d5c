#pragma once
// Process-wide owner slots. Each slot holds at most one object; installing a new one
// destroys the old one first (so a logger that is replaced has closed its file before
// the new one opens it). A slot comes into being at its first Install, so at normal
// exit the slots, and with them their objects, are destroyed in the reverse order of
// their first installation. Tag tells apart several slots of one type.
#include <memory>
#include <utility>

template <typename T, typename Tag = T>
class OwnerSlot {
public:
    static T* Get() { return Storage().get(); }

    static T& Install(std::unique_ptr<T> next)
    {
        std::unique_ptr<T>& slot = Storage();
        slot.reset();
        slot = std::move(next);
        return *slot;
    }

    template <typename... Args>
    static T& Emplace(Args&&... args)
    {
        Storage().reset();
        return Install(std::make_unique<T>(std::forward<Args>(args)...));
    }

    static void Clear() { Storage().reset(); }

private:
    static std::unique_ptr<T>& Storage()
    {
        static std::unique_ptr<T> slot;
        return slot;
    }
};
