#pragma once
// A value handed to a notification, shared by the core's registry and the
// host's: a word (a handle, pointer, index, error code, atom, flag) or a Cos
// object. Integers keep their sign when widened.

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "core/hft/VqTypes.h"

class VqNotificationValue {
public:
    VqNotificationValue(std::nullptr_t) {}
    VqNotificationValue(const void* pointer) : mWord(reinterpret_cast<std::uintptr_t>(pointer)) {}
    template <class T>
        requires std::integral<T> || std::is_enum_v<T>
    VqNotificationValue(T value) : mWord(static_cast<std::uintptr_t>(value))
    {
    }
    VqNotificationValue(const CosObj& obj) : mObj(obj), mIsObj(true) {}

    bool IsObj() const { return mIsObj; }
    std::uintptr_t Word() const { return mWord; }
    const CosObj& Obj() const { return mObj; }

private:
    std::uintptr_t mWord = 0;
    CosObj mObj{};
    bool mIsObj = false;
};
