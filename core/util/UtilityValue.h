#pragma once
// Small value operations: byte arrays, bits, a guarded routine step.
#include <cstdint>
#include <functional>
#include <span>
#include <thread>

namespace rt {
class Object;
class Routine;
class Type;
}  // namespace rt

namespace Utility {

// Same length and bytes. An absent array (an empty span) equals an empty one.
bool IsBytesSame(std::span<const uint8_t> x, std::span<const uint8_t> y);

// Bit (pos AND 31); for a byte, bits 8 to 31 read false and are never set.
constexpr bool GetBitValue(int32_t value, int pos) { return (static_cast<uint32_t>(value) >> (pos & 31)) & 1u; }
constexpr bool GetBitValue(uint8_t value, int pos) { return GetBitValue(static_cast<int32_t>(value), pos); }
constexpr void SetBitValue(uint8_t& value, int pos, bool v) {
    const uint32_t mask = 1u << (pos & 31);
    value = static_cast<uint8_t>(v ? (value | mask) : (value & ~mask));
}

// For each bit that differs, lowest first: onchange(bit, its state in
// newValue). An exception of the callback is logged and the next bit goes on.
void OnBitChange(int32_t oldValue, int32_t newValue, const std::function<void(int, bool)>& onchange);

// `value` := 0, then: a boxed int gives its value, a text the int it reads as
// (runtime parse rules); anything else, null included, gives false.
bool ToInt(const rt::Object& obj, int32_t& value);

// `type` is `baseType` or has it on its base-class chain (interfaces do not count).
bool isInherited(const rt::Type* type, const rt::Type* baseType);

// Steps the routine; an exception inside is logged and gives false, as if
// the routine had ended (it has).
bool SafeMoveNext(rt::Routine& itor);

// Threads are stopped by request here (nothing can end one at once): asks a
// worker to stop; nothing without a thread.
void AbortThread(std::jthread* t);

}  // namespace Utility
