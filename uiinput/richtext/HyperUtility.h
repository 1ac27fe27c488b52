#pragma once
// Small pieces of rich-text markup: inline sprites, coloured text and
// hyperlinks. Arguments are written as given, unescaped: only trusted text
// belongs in them (a "#", "{" or "<" in a name changes the markup).
#include <string>
#include <string_view>

namespace ZEL {

class HyperUtility {
public:
    // "<color=white><sprite n={name} w={size} t=1></color>"
    static std::string ToSpriteSymbol(std::string_view sprite, float size);
    // "<color=white><sprite n={name} w={size} h={height} t=1></color>"
    static std::string ToSpriteSymbol(std::string_view sprite, float size, float height);
    static void ToSpriteSymbol(std::string& sb, std::string_view sprite, float size);
    // "<color=white><sprite n={name}></color>"
    static std::string ToSpriteSymbolNoSize(std::string_view sprite);
    static void ToSpriteSymbolNoSize(std::string& sb, std::string_view sprite);
    // "<color=#{color}>{text}</color>"
    static void ToColorSymbol(std::string& sb, std::string_view text, std::string_view color);
    // "#h{text}{{key}}#h", inside colour tags when `color` is not empty.
    static void ToLinkSymbol(std::string& sb, std::string_view text, std::string_view key,
                             std::string_view color);
    // "<color=#{color}>#u#h{text}{{key}}#h#u</color>"
    static std::string ToLinkSymbolWithUnderline(std::string_view text, std::string_view key,
                                                 std::string_view color);
    static void ToLinkSymbolWithUnderline(std::string& sb, std::string_view text, std::string_view key,
                                          std::string_view color);
    // "#u#h{text}{{key}}#h#u"
    static std::string ToLinkSymbolWithUnderline(std::string_view text, std::string_view key);
    static void ToLinkSymbolWithUnderline(std::string& sb, std::string_view text, std::string_view key);
};

}  // namespace ZEL
