#pragma once
// The style state of a rich-text parse and the small enums it uses.
#include <cstdint>

#include "engine/math/Color.h"
#include "engine/math/Rect.h"
#include "engine/math/Vector.h"
#include "engine/objects/Object.h"
#include "engine/text/Font.h"

namespace ZEL {

enum class Anchor : int32_t {
    UpperLeft = 0,
    UpperCenter = 1,
    UpperRight = 2,
    MiddleLeft = 3,
    MiddleCenter = 4,
    MiddleRight = 5,
    LowerLeft = 6,
    LowerCenter = 7,
    LowerRight = 8,
    Null = 9,
};

// Vertical alignment of a node within its line.
enum class LineAlignment : int32_t { Top = 0, Center = 1, Bottom = 2, Default = 3 };

enum class EffectType : int32_t { Null = 0, Shadow = 1, Outline = 2 };

// A plain value, copied whole.
struct Config {
    Anchor anchor = Anchor::Null;
    engine::Handle<engine::Font> font;
    engine::FontStyle fontStyle = engine::FontStyle::Normal;
    int32_t fontSize = 0;
    engine::Color fontColor = engine::Color::white();
    bool isUnderline = false;
    bool isStrickout = false;
    bool isBlink = false;
    bool isDyncUnderline = false;
    bool isDyncStrickout = false;
    int32_t dyncSpeed = 0;
    bool isOffset = false;
    engine::Rect offsetRect;
    EffectType effectType = EffectType::Null;
    engine::Color effectColor = engine::Color::black();
    engine::Vector2 effectDistance;
    LineAlignment lineAlignment = LineAlignment::Default;
    int32_t nextLineX = 0;
    int32_t defaultFaceHeight = 0;

    void Clear() { *this = Config(); }
    void Set(const Config& other) { *this = other; }
    // Equal in everything a node shows: the effect counts only when either
    // side has one, the offset rectangle only when both have offsets on.
    bool isSame(const Config& other) const noexcept;
};

bool SameColor(const engine::Color& a, const engine::Color& b) noexcept;

}  // namespace ZEL
