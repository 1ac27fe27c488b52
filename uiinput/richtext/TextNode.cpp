/*
 * Carries the text, font and style of one run of rich text and adds up its width from its
 * elements. The style is copied in from a Config, and releasing the node puts the fields back to
 * neutral values so that its next user inherits nothing. The hyperlink form adds a hover flag and
 * asks the owner to draw again when it changes.
 */
#include "uiinput/richtext/TextNode.h"

#include "uiinput/richtext/TextTools.h"

namespace ZEL {

// Clears just the font and two of the line flags; the other style fields keep their values until
// SetConfig.
void TextNode::Reset(Owner* o, Anchor anchor) {
    NodeBase::Reset(o, anchor);
    d_font.reset();
    d_bUnderline = false;
    d_bStrickout = false;
}

float TextNode::getWidth() const {
    float w = 0;
    for (const Element* e : d_widthList) w += e->totalWidth;
    return w;
}

void TextNode::SetConfig(const Config& config) {
    NodeBase::SetConfig(config);
    d_font = config.font;
    d_bUnderline = config.isUnderline;
    d_fontSize = config.fontSize;
    d_fontStyle = config.fontStyle;
    d_bStrickout = config.isStrickout;
    d_bDynUnderline = config.isDyncUnderline;
    d_bDynStrickout = config.isDyncStrickout;
    d_dynSpeed = config.dyncSpeed;
    effectType = config.effectType;
    effectColor = config.effectColor;
    effectDistance = config.effectDistance;
}

void TextNode::ReleaseSelf() {
    // The text keeps its buffer for the next user of the node.
    d_text.clear();
    // Pointers taken from this list must not be used after the release.
    Element::Frees(d_widthList);
    d_font.reset();
    d_fontSize = 0;
    d_fontStyle = engine::FontStyle::Normal;
    d_bUnderline = d_bStrickout = d_bDynUnderline = d_bDynStrickout = false;
    d_dynSpeed = 0;
    effectType = EffectType::Null;
    effectColor = engine::Color::black();
    effectDistance = {};
    size = 0;
    height = 0;
}

std::string TextNode::text() const {
    std::string out;
    AssignUtf8(out, d_text);
    return out;
}

int64_t TextNode::textKeyPrefix() const noexcept {
    int64_t key = keyPrefix();
    if (d_bDynStrickout) key += 8192;
    if (d_bDynUnderline) key += 8192;
    return key;
}

void HyperlinkNode::onMouseEnter() {
    isEnter = true;
    // The flag is set even without an owner; only the redraw request needs one.
    if (owner) owner->SetRenderDirty();
}

void HyperlinkNode::onMouseLeave() {
    isEnter = false;
    if (owner) owner->SetRenderDirty();
}

void HyperlinkNode::ReleaseSelf() {
    TextNode::ReleaseSelf();
    isEnter = false;
    hoveColor = engine::Color::white();
    d_link.clear();
}

}  // namespace ZEL
