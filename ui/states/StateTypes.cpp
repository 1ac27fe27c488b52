/*
 * Converts state element kinds to names and back from one name table, and registers the kinds as
 * an enum with the runtime. TypeName indexes the table by enum value, so its order must match
 * Type; TypeByName searches a copy sorted by name. The registration loop goes through TypeName, so
 * the registered names cannot drift from the table.
 */
#include "ui/states/StateTypes.h"

#include <algorithm>
#include <array>
#include <string>
#include <utility>

#include "runtime/Builder.h"
#include "runtime/Registry.h"

namespace BF::SR {

namespace {
constexpr std::array<std::string_view, kTypeCount> kNames = {
    "Go",      "UImage",    "UOutline",       "UText",        "UTextFont",    "UAlpha",          "UWidth",
    "UHeight", "UColor",    "UMaterial",      "UGradient",    "CanvasGroup",  "Behaviour",       "Graphic",
    "PlayCartoon", "SpriteRenderder", "Pos",  "PosY",         "PosZ",         "ZEnable",         "AnchoredPos",
    "Rect",    "AnchoredPosY", "Rotate",      "Scale",        "StateRoot",    "PlayAnim",        "AnimatorSetShow",
    "PAS",     "SAT",       "SoundByName",    "SoundByRes",   "ImageModel",   "CameraFlags",     "TMColor",
    "RM",
};

// Names sorted once for the lookup by name.
const std::array<std::pair<std::string_view, Type>, kTypeCount>& Sorted() {
    // Built on the first call; initialisation of a function-local static is thread-safe in C++.
    static const auto table = [] {
        std::array<std::pair<std::string_view, Type>, kTypeCount> t{};
        for (int32_t i = 0; i < kTypeCount; ++i) t[size_t(i)] = {kNames[size_t(i)], Type(i)};
        std::sort(t.begin(), t.end());
        return t;
    }();
    return table;
}
}  // namespace

std::string_view TypeName(Type type) noexcept {
    const auto i = int32_t(type);
    return i >= 0 && i < kTypeCount ? kNames[size_t(i)] : std::string_view();
}

std::optional<Type> TypeByName(std::string_view name) noexcept {
    const auto& t = Sorted();
    // lower_bound gives the first name not less than the wanted one, so equality must still be
    // checked.
    auto it = std::lower_bound(t.begin(), t.end(), name, [](const auto& e, std::string_view n) { return e.first < n; });
    if (it != t.end() && it->first == name) return it->second;
    return std::nullopt;
}

}  // namespace BF::SR

DURU_REGISTER_TYPES(RegisterStateTypes) {
    auto e = rt::Enum<BF::SR::Type>(m, "BF.SR.Type");
    // Runs one past the last kind, because Max (36) has no entry in the name table.
    for (int32_t i = 0; i <= BF::SR::kTypeCount; ++i) {
        const auto type = BF::SR::Type(i);
        e.Value(i == BF::SR::kTypeCount ? std::string("Max") : std::string(BF::SR::TypeName(type)), type);
    }
}
