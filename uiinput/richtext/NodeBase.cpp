/*
 * Handles what text nodes have in common: the cycle of reset, configuration and release, the
 * widths used for line breaking, the part of the draw key that comes from effects, and the aligned
 * start of a line. Width elements come from a process-wide pool and are lent out as raw pointers,
 * to be returned through Frees. A node is given its owner in Reset and loses it in Release, which
 * also hands the node back.
 */
#include "uiinput/richtext/NodeBase.h"

#include <deque>

namespace ZEL {

namespace {
struct ElementPool {
    std::deque<NodeBase::Element> all;
    std::vector<NodeBase::Element*> free;
};
ElementPool& Elements() {
    static ElementPool* pool = new ElementPool;  // kept for the process: nodes may outlive static teardown
    return *pool;
}
// A recycled element still has its old contents, so both factories below set all three fields.
NodeBase::Element* TakeElement() {
    auto& p = Elements();
    if (!p.free.empty()) {
        NodeBase::Element* e = p.free.back();
        p.free.pop_back();
        return e;
    }
    return &p.all.emplace_back();
}
}  // namespace

NodeBase::Element* NodeBase::Element::GetOrCreateByWidth(float w) {
    Element* e = TakeElement();
    e->hasList = false;
    e->widthList.clear();
    e->totalWidth = w;
    return e;
}

NodeBase::Element* NodeBase::Element::GetOrCreateByList() {
    Element* e = TakeElement();
    e->hasList = true;
    e->widthList.clear();
    // The total stays 0 until the caller has filled the list and called ResetList.
    e->totalWidth = 0;
    return e;
}

void NodeBase::Element::ResetList() {
    float sum = 0;
    for (float w : widthList) sum += w;
    totalWidth = sum;
}

// An element must be in the list only once; returned twice, it would later be lent to two users.
void NodeBase::Element::Frees(std::vector<Element*>& list) {
    auto& p = Elements();
    for (Element* e : list)
        if (e) p.free.push_back(e);
    list.clear();
}

size_t NodeBase::Element::CreatedCount() {
    return Elements().all.size();
}
size_t NodeBase::Element::FreeCount() {
    return Elements().free.size();
}

void NodeBase::Reset(Owner* o, Anchor anchor) {
    d_bNewLine = false;
    owner = o;
    formatting = anchor;
    d_nextLineX = 0;
}

void NodeBase::AlterX(float&, float) {}

// By default a node is one unbreakable width. The old elements go back to the pool first, so the
// same list can be passed again.
void NodeBase::UpdateWidthList(std::vector<Element*>& widths, float) {
    Element::Frees(widths);
    widths.push_back(Element::GetOrCreateByWidth(getWidth()));
}

void NodeBase::SetConfig(const Config& config) {
    d_nextLineX = static_cast<float>(config.nextLineX);
    d_bBlink = config.isBlink;
    lineAlignment = config.lineAlignment;
    d_color = config.fontColor;
    d_bOffset = config.isOffset;
    // With the offset off the old rectangle may remain; keyPrefix reads it only when d_bOffset is
    // set.
    if (config.isOffset) d_rectOffset = config.offsetRect;
}

// Packs the effect settings into a number that Render code adds to a handle's key. Blink alone
// gives -2147483648. No blink and an offset rectangle with xMin 0, xMax 2, yMin 0 and yMax 3 gives
// 1073741824 + (2 << 22) + (3 << 14) = 1082179584. Fractions are cut off before the shifts.
int64_t NodeBase::keyPrefix() const noexcept {
    int64_t key = d_bBlink ? int64_t(-2147483648LL) : 0;
    if (d_bOffset) {
        key |= 1073741824;
        const auto part = [](float v) { return static_cast<int32_t>(static_cast<int64_t>(v)); };
        // The shifts are done in 32 bits and sign-extended, as the key is stored.
        key += static_cast<int32_t>(static_cast<uint32_t>(part(d_rectOffset.xMin())) << 26);
        key += static_cast<int32_t>((static_cast<uint32_t>(part(d_rectOffset.xMax())) & 255u) << 22);
        key += static_cast<int32_t>((static_cast<uint32_t>(part(d_rectOffset.yMin())) & 255u) << 18);
        key += static_cast<int32_t>((static_cast<uint32_t>(part(d_rectOffset.yMax())) & 255u) << 14);
    }
    return key;
}

void NodeBase::Release() {
    d_bNewLine = false;
    d_bBlink = false;
    d_bOffset = false;
    d_color = engine::Color::white();
    formatting = Anchor::Null;
    d_rectOffset = engine::Rect();
    userdata = rt::Object();
    // Runs while owner is still set, so a node kind can reach its owner as it cleans up.
    ReleaseSelf();
    owner = nullptr;
    // This must come last: the node may be reused or deleted here, so nothing may touch it
    // afterwards.
    if (free)
        free(this);
    else
        delete this;
}

// For width 200 and a line of 120, centre gives 40, right gives 80 and the rest give lineX. A line
// wider than the label starts at a negative x: width 100 with 120 centred gives -10. Null takes
// the owner's anchor, or counts as left-aligned when there is no owner.
float NodeBase::AlignedFormatting(const Owner* owner, Anchor formatting, float width, float lineWidth,
                                  float lineX) {
    Anchor a = formatting;
    if (a == Anchor::Null && owner) a = owner->anchor();
    switch (a) {
        case Anchor::UpperCenter:
        case Anchor::MiddleCenter:
        case Anchor::LowerCenter:
            return (width - lineWidth) / 2.0f;
        case Anchor::UpperRight:
        case Anchor::MiddleRight:
        case Anchor::LowerRight:
            return width - lineWidth;
        default:
            return lineX;
    }
}

}  // namespace ZEL
