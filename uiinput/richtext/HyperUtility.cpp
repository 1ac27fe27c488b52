/*
 * Writes rich-text markup by plain appending. The forms that take a target string add to the end
 * of what it already holds, so a caller can put several pieces into one buffer; the forms that
 * return a string do their appending on a fresh one. Link writes the bare hyperlink, and the
 * coloured and underlined forms wrap their own markers around it.
 */
#include "uiinput/richtext/HyperUtility.h"

#include "runtime/Format.h"

namespace ZEL {

namespace {
// The string forms build straight into the string they return: a pooled
// buffer would only add a copy.
template <class F>
std::string Build(F&& write) {
    std::string out;
    write(out);
    return out;
}

// Text "Shop" with key "open" gives "#hShop{open}#h"; the same marker opens and closes the link.
void Link(std::string& sb, std::string_view text, std::string_view key) {
    sb += "#h";
    sb += text;
    sb += '{';
    sb += key;
    sb += "}#h";
}
}  // namespace

void HyperUtility::ToSpriteSymbol(std::string& sb, std::string_view sprite, float size) {
    sb += "<color=white><sprite n=";
    sb += sprite;
    sb += " w=";
    sb += rt::ToString(size);
    sb += " t=1></color>";
}

std::string HyperUtility::ToSpriteSymbol(std::string_view sprite, float size) {
    // With a string first and a float last, the inner call picks the appending overload, so both
    // forms give the same markup.
    return Build([&](std::string& sb) { ToSpriteSymbol(sb, sprite, size); });
}

std::string HyperUtility::ToSpriteSymbol(std::string_view sprite, float size, float height) {
    return Build([&](std::string& sb) {
        sb += "<color=white><sprite n=";
        sb += sprite;
        sb += " w=";
        sb += rt::ToString(size);
        sb += " h=";
        sb += rt::ToString(height);
        sb += " t=1></color>";
    });
}

void HyperUtility::ToSpriteSymbolNoSize(std::string& sb, std::string_view sprite) {
    sb += "<color=white><sprite n=";
    sb += sprite;
    sb += "></color>";
}

std::string HyperUtility::ToSpriteSymbolNoSize(std::string_view sprite) {
    return Build([&](std::string& sb) { ToSpriteSymbolNoSize(sb, sprite); });
}

// The "#" is written here, so the colour comes without one: "Hi" with "ff0000" gives
// "<color=#ff0000>Hi</color>".
void HyperUtility::ToColorSymbol(std::string& sb, std::string_view text, std::string_view color) {
    sb += "<color=#";
    sb += color;
    sb += '>';
    sb += text;
    sb += "</color>";
}

void HyperUtility::ToLinkSymbol(std::string& sb, std::string_view text, std::string_view key,
                                std::string_view color) {
    // An empty colour would leave a tag with no value, so the link is written without colour tags.
    if (color.empty()) {
        Link(sb, text, key);
        return;
    }
    sb += "<color=#";
    sb += color;
    sb += '>';
    Link(sb, text, key);
    sb += "</color>";
}

// Markers close in the reverse of the order they open: "Go", "k1" and "00ff00" give
// "<color=#00ff00>#u#hGo{k1}#h#u</color>". Callers without a colour use the overload that takes
// none.
void HyperUtility::ToLinkSymbolWithUnderline(std::string& sb, std::string_view text, std::string_view key,
                                             std::string_view color) {
    sb += "<color=#";
    sb += color;
    sb += ">#u";
    Link(sb, text, key);
    sb += "#u</color>";
}

std::string HyperUtility::ToLinkSymbolWithUnderline(std::string_view text, std::string_view key,
                                                    std::string_view color) {
    return Build([&](std::string& sb) { ToLinkSymbolWithUnderline(sb, text, key, color); });
}

void HyperUtility::ToLinkSymbolWithUnderline(std::string& sb, std::string_view text, std::string_view key) {
    sb += "#u";
    Link(sb, text, key);
    sb += "#u";
}

std::string HyperUtility::ToLinkSymbolWithUnderline(std::string_view text, std::string_view key) {
    return Build([&](std::string& sb) { ToLinkSymbolWithUnderline(sb, text, key); });
}

}  // namespace ZEL
