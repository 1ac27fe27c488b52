/*
 * Reads colours, font names and numbers out of markup text, and places the UI objects a label
 * draws with. The markup readers take a position by reference and move it past what they consumed,
 * so a parser can chain them over one text. Names are cut out as UTF-16, converted by AssignUtf8
 * and then looked up. The colour reader expects the position on the character before the colour,
 * the font reader on the first character of the name.
 */
#include "uiinput/richtext/TextTools.h"

#include "engine/objects/RectTransform.h"
#include "engine/objects/SceneObject.h"
#include "engine/ui/canvas/RectTransformUtility.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "runtime/Number.h"
#include "runtime/Utf16.h"
#include "uiinput/richtext/ColorConst.h"

namespace ZEL {

void AssignUtf8(std::string& out, std::u16string_view units) {
    out.clear();
    for (size_t i = 0; i < units.size(); ++i) {
        char32_t cp = units[i];
        // A high surrogate joins with the low one after it: D83D DE00 gives 0x10000 + (0x3D << 10)
        // + 0x200 = 0x1F600. An unpaired surrogate goes to AppendUtf8 as it is.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
            units[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            ++i;
        }
        rt::AppendUtf8(out, cp);
    }
}

int TextTools::HexToDecimal(char16_t ch) noexcept {
    if (ch >= u'0' && ch <= u'9') return ch - u'0';
    if (ch >= u'A' && ch <= u'F') return ch - u'A' + 10;
    if (ch >= u'a' && ch <= u'f') return ch - u'a' + 10;
    return 15;
}

bool TextTools::IsHexadecimal(char16_t ch) noexcept {
    return (ch >= u'0' && ch <= u'9') || (ch >= u'A' && ch <= u'F') || (ch >= u'a' && ch <= u'f');
}

namespace {
// Two hexadecimal digits as a channel from 0 to 1: "80" gives 128 / 255, about 0.5. It reads at +
// 1 unchecked, so callers test the length first.
template <class S>
float Byte(S text, size_t at) noexcept {
    return float(TextTools::HexToDecimal(char16_t(text[at])) * 16 +
                 TextTools::HexToDecimal(char16_t(text[at + 1]))) /
           255.0f;
}

template <class S>
bool ParseColorOf(S text, size_t offset, engine::Color& color) noexcept {
    color = engine::Color::white();
    // An offset past the end counts as nothing left; a plain subtraction would wrap to a huge
    // length.
    const size_t left = offset < text.size() ? text.size() - offset : 0;
    if (left >= 8) {
        color = {Byte(text, offset), Byte(text, offset + 2), Byte(text, offset + 4), Byte(text, offset + 6)};
        return true;
    }
    // A seventh character is ignored here, since half a byte gives no alpha.
    if (left >= 6) {
        color = {Byte(text, offset), Byte(text, offset + 2), Byte(text, offset + 4), 1.0f};
        return true;
    }
    return false;
}
}  // namespace

engine::Color TextTools::ParseColor24(std::u16string_view text, size_t offset) noexcept {
    if (offset + 6 > text.size()) return engine::Color::white();
    return {Byte(text, offset), Byte(text, offset + 2), Byte(text, offset + 4), 1.0f};
}

engine::Color TextTools::ParseColor32(std::u16string_view text, size_t offset) noexcept {
    if (offset + 8 > text.size()) return engine::Color::white();
    return {Byte(text, offset), Byte(text, offset + 2), Byte(text, offset + 4), Byte(text, offset + 6)};
}

bool TextTools::ParseColor(std::u16string_view text, size_t offset, engine::Color& color) noexcept {
    return ParseColorOf(text, offset, color);
}

bool TextTools::ParseColor(std::string_view text, size_t offset, engine::Color& color) noexcept {
    return ParseColorOf(text, offset, color);
}

engine::Color TextTools::ParseColor(std::u16string_view text, size_t offset,
                                    const engine::Color& def) noexcept {
    engine::Color c;
    return ParseColorOf(text, offset, c) ? c : def;
}

engine::Color TextTools::ParserColorName(std::u16string_view text, size_t& pos, const engine::Color& def) {
    size_t close = std::u16string_view::npos;
    if (pos + 2 <= text.size()) close = text.find(u']', pos + 2);
    return ParserColorName(text, pos, def, close);
}

engine::Color TextTools::ParserColorName(std::u16string_view text, size_t& pos, const engine::Color& def,
                                         size_t closeAt) {
    // Nothing follows the position, so it stays where it is.
    if (text.empty() || pos + 1 >= text.size()) return def;
    if (text[pos + 1] == u'[') {
        if (closeAt == std::u16string_view::npos) {
            // An unclosed "[" is not consumed: the position stops on it, and the bracket is left
            // for the caller to read.
            ++pos;
            return def;
        }
        std::string name;
        // For "c[red]x" with pos 0 and closeAt 5 this cuts "red" and leaves pos at 6, on "x". A
        // closeAt below pos + 2 would wrap the length.
        AssignUtf8(name, text.substr(pos + 2, closeAt - (pos + 2)));
        pos = closeAt + 1;
        return ColorConst::Get(name, def);
    }
    ++pos;
    // The digits are consumed even when they are too few for a colour: "cFFFx" returns the default
    // with pos on "x". With seven digits all are passed over and the first six give the colour.
    const size_t start = pos;
    while (pos < text.size() && pos - start < 8 && IsHexadecimal(text[pos])) ++pos;
    engine::Color c;
    if (!ParseColor(text.substr(start, pos - start), 0, c)) return def;
    return c;
}

engine::Font* TextTools::FindFontByName(const std::string& name) {
    // A provider that is set has the last word: when it returns null, the fallback is not asked.
    if (s_get_font) return s_get_font(name);
    if (auto& f = fallbacks().get_font) return f(name);
    return nullptr;
}

engine::Font* TextTools::ParserFontName(std::u16string_view text, size_t& pos) {
    if (pos >= text.size()) return nullptr;
    // Tries the longest candidate first, so with fonts "Art" and "Art2" the text "Art2" gives the
    // second. Text that matches no font costs up to ten lookups.
    size_t len = std::min<size_t>(10, text.size() - pos);
    std::string name;
    for (; len > 0; --len) {
        AssignUtf8(name, text.substr(pos, len));
        if (engine::Font* font = FindFontByName(name)) {
            pos += len;
            return font;
        }
    }
    return nullptr;
}

bool TextTools::TryInt(std::string_view text, int& out) noexcept {
    // Parsed into a local, so a failure leaves the caller's value untouched.
    int32_t v = 0;
    if (!rt::TryParseInt32(text, v)) return false;
    out = v;
    return true;
}

bool TextTools::TryFloat(std::string_view text, float& out) noexcept {
    float v = 0;
    if (!rt::TryParseSingle(text, v) || !std::isfinite(v)) return false;
    out = v;
    return true;
}

int TextTools::stringToInt(std::string_view text, int def) noexcept {
    int v = 0;
    return TryInt(text, v) ? v : def;
}

float TextTools::stringToFloat(std::string_view text, float def) noexcept {
    float v = 0;
    return TryFloat(text, v) ? v : def;
}

}  // namespace ZEL

namespace ZEL {

void TextTools::UpdateRect(engine::RectTransform* rect, engine::Vector2 offset) {
    if (!engine::IsAlive(rect)) return;
    auto* parent = dynamic_cast<engine::RectTransform*>(rect->parent());
    rect->localScale(engine::Vector3(1, 1, 1));
    rect->localRotation(engine::Quaternion::identity());
    rect->anchorMin = engine::Vector2(0, 0);
    rect->anchorMax = engine::Vector2(1, 1);
    // The pivot is the origin of a rectangle's local space, so sharing it lines up both spaces.
    // Without a RectTransform parent the centre is used.
    rect->pivot = parent ? parent->pivot() : engine::Vector2(0.5f, 0.5f);
    // With the anchors on the parent's corners, a zero delta makes the size equal to the parent's.
    rect->sizeDelta = engine::Vector2(0, 0);
    rect->anchoredPosition = offset;
}

engine::SceneObject* TextTools::AddChild(engine::SceneObject* parent, std::string name) {
    engine::SceneObject* go = engine::SceneObject::CreateUI(std::move(name));
    // Without a living parent the object is still created, unparented and on its own layer.
    if (engine::IsAlive(parent)) {
        go->transform()->SetParent(parent->transform(), false);
        go->layer(parent->layer());
    }
    // Set after parenting, because local values are relative to the parent.
    go->transform()->localPosition(engine::Vector3(0, 0, 0));
    go->transform()->localScale(engine::Vector3(1, 1, 1));
    return go;
}

void TextTools::Destroy(engine::SceneObject* object) {
    if (engine::IsAlive(object)) engine::Object::Destroy(object);
}

bool TextTools::ScreenPointToWorldPointInRectangle(const engine::RectTransform* rect,
                                                   engine::Vector2 screenPoint, const engine::Camera* camera,
                                                   engine::Vector2& point) {
    // Cleared first, so a failed call leaves the origin and not an old point.
    point = {0, 0};
    if (!engine::IsAlive(rect)) return false;
    engine::Vector2 local;
    if (!engine::RectTransformUtility::ScreenPointToLocalPointInRectangle(rect, screenPoint, camera, local))
        return false;
    const engine::Rect r = rect->rect();
    // With xMin -50 and yMax 20, the local point (0, 0) becomes (50, 20). Points outside the
    // rectangle are not clamped and may come out negative or beyond its size.
    point = {local.x - r.xMin(), r.yMax() - local.y};
    return true;
}

}  // namespace ZEL
