#pragma once
// The kinds of state elements. Elements store a kind by its name, so the
// names below are data: never rename one.
#include <cstdint>
#include <optional>
#include <string_view>

namespace BF::SR {

enum class Type : int32_t {
    Go = 0,
    UImage = 1,
    UOutline = 2,
    UText = 3,
    UTextFont = 4,
    UAlpha = 5,
    UWidth = 6,
    UHeight = 7,
    UColor = 8,
    UMaterial = 9,
    UGradient = 10,
    CanvasGroup = 11,
    Behaviour = 12,
    Graphic = 13,
    PlayCartoon = 14,
    SpriteRenderder = 15,
    Pos = 16,
    PosY = 17,
    PosZ = 18,
    ZEnable = 19,
    AnchoredPos = 20,
    Rect = 21,
    AnchoredPosY = 22,
    Rotate = 23,
    Scale = 24,
    StateRoot = 25,
    PlayAnim = 26,
    AnimatorSetShow = 27,
    PAS = 28,
    SAT = 29,
    SoundByName = 30,
    SoundByRes = 31,
    ImageModel = 32,
    CameraFlags = 33,
    TMColor = 34,
    RM = 35,
    Max = 36,
};

constexpr int32_t kTypeCount = int32_t(Type::Max);

// The kind's name ("UImage"); "" for a value outside 0..35.
std::string_view TypeName(Type type) noexcept;
// The kind of a name (exact, case-sensitive); none for an unknown name.
std::optional<Type> TypeByName(std::string_view name) noexcept;

}  // namespace BF::SR
