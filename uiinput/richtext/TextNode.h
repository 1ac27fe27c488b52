#pragma once
// Text runs: a run of text in one style, and a hyperlink (a run with a link
// and a hover colour).
#include <string>

#include "uiinput/richtext/NodeBase.h"

namespace ZEL {

class TextNode : public NodeBase {
public:
    float size = 0;
    std::vector<Element*> d_widthList;
    std::u16string d_text;  // UTF-16 code units
    engine::Handle<engine::Font> d_font;
    int32_t d_fontSize = 0;
    engine::FontStyle d_fontStyle = engine::FontStyle::Normal;
    bool d_bUnderline = false;
    bool d_bStrickout = false;
    bool d_bDynUnderline = false;
    bool d_bDynStrickout = false;
    int32_t d_dynSpeed = 0;
    EffectType effectType = EffectType::Null;
    engine::Color effectColor = engine::Color::black();
    engine::Vector2 effectDistance;
    // The font's line height, set when the node is measured.
    float height = 0;

    void Reset(Owner* o, Anchor anchor) override;
    // The measured width (the sum of the elements) and line height.
    float getHeight() const override { return height; }
    float getWidth() const override;
    void SetConfig(const Config& config) override;
    void ReleaseSelf() override;
    void render(float maxWidth, RenderCache& cache, float& x, int& yline, std::vector<Line*>& lines,
                float offsetX, float offsetY) override;
    void UpdateWidthList(std::vector<Element*>& widths, float pixelsPerUnit) override;
    void fill(engine::Vector2& pos, std::vector<Line*>& lines, float maxWidth, float pixelsPerUnit) override;

    virtual bool isUnderLine() const { return d_bUnderline; }
    virtual engine::Color currentColor() const { return d_color; }
    virtual bool IsHyText() const { return false; }

    // The text as UTF-8.
    std::string text() const;
    // Adds dynamic-line bits to the batching key.
    int64_t textKeyPrefix() const noexcept;
};

class HyperlinkNode final : public TextNode {
public:
    bool isEnter = false;
    engine::Color hoveColor = engine::Color::white();
    std::string d_link;

    void onMouseEnter() override;
    void onMouseLeave() override;
    engine::Color currentColor() const override { return isEnter ? hoveColor : d_color; }
    bool IsHyText() const override { return true; }
    void ReleaseSelf() override;
};

}  // namespace ZEL
