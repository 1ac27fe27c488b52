/*
 * Decides whether two style states look alike, comparing numbers exactly and without tolerance.
 */
#include "uiinput/richtext/Config.h"

namespace ZEL {

// Alpha counts too. A NaN channel makes a colour differ even from itself.
bool SameColor(const engine::Color& a, const engine::Color& b) noexcept {
    return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}

namespace {
bool SameRect(const engine::Rect& a, const engine::Rect& b) noexcept {
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}
}  // namespace

bool Config::isSame(const Config& o) const noexcept {
    // Fonts compare by id: a destroyed font still differs from another one.
    if (anchor != o.anchor || font.id() != o.font.id() || fontStyle != o.fontStyle ||
        fontSize != o.fontSize || !SameColor(fontColor, o.fontColor) || isUnderline != o.isUnderline ||
        isStrickout != o.isStrickout || isBlink != o.isBlink || lineAlignment != o.lineAlignment ||
        isDyncUnderline != o.isDyncUnderline || isDyncStrickout != o.isDyncStrickout ||
        defaultFaceHeight != o.defaultFaceHeight || nextLineX != o.nextLineX || dyncSpeed != o.dyncSpeed)
        return false;
    // Two states without an effect match even if one still holds a red effectColor and the other a
    // black one; Shadow against Null differs by type.
    if (effectType != EffectType::Null || o.effectType != EffectType::Null) {
        if (effectType != o.effectType || !SameColor(effectColor, o.effectColor) ||
            effectDistance.x != o.effectDistance.x || effectDistance.y != o.effectDistance.y)
            return false;
    }
    if (isOffset != o.isOffset) return false;
    // Both flags are equal here, so testing one side is enough; with offsets off, leftover
    // rectangles are ignored.
    return !isOffset || SameRect(offsetRect, o.offsetRect);
}

}  // namespace ZEL
