#pragma once
// BoolValue: a flag that is true while none of its named vetoes is set. Veto
// names get process-wide numbers once (GetIndex); a value holds up to 64
// vetoes in one word, numbers taken mod 64. The callback hears only the two
// transitions: false on the first veto, true when the last one goes.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace BF {

class BoolValue {
public:
    // A name's number; new names get 0, 1, 2, ... A number of 64 or more is
    // logged ("{0} -> {1}!!!") and still returned.
    static int32_t GetIndex(std::string_view name);

    explicit BoolValue(std::function<void(bool)> onchange = nullptr) { SetOnChange(std::move(onchange)); }
    void SetOnChange(std::function<void(bool)> onchange) {
        onchange_ = onchange ? std::make_shared<const std::function<void(bool)>>(std::move(onchange)) : nullptr;
    }

    void AddFalse(int32_t index);
    void RemoveFalse(int32_t index);
    bool value() const noexcept { return Count == 0; }
    bool HasFalse(int32_t index) const noexcept { return Count != 0 && (bit_value & Bit(index)) != 0; }
    // Clears every veto without calling the callback.
    void Release() noexcept {
        bit_value = 0;
        Count = 0;
    }

    int64_t bit_value = 0;
    uint8_t Count = 0;

private:
    static int64_t Bit(int32_t index) noexcept { return int64_t(uint64_t(1) << (uint32_t(index) & 63)); }
    // Shared, so a callback that replaces itself keeps running on its own copy.
    std::shared_ptr<const std::function<void(bool)>> onchange_;
};

}  // namespace BF
