/*
 * Stores the positioned runs of a laid-out text and turns them into quads, batched by draw object.
 * The cache methods take run objects from a process-wide pool, fill them and append them to
 * DataList; Render groups these by texture slot, blink and offset, meshes each group into one
 * reused vertex helper and passes it to a draw obtained from the owner. Runs with a negative
 * subMaterial stay out of the groups and render themselves afterwards. Top, Center and Bottom text
 * is placed by line extents that OnCheckLineY gathers, so that pass has to come before Render.
 */
#include "uiinput/richtext/RenderCache.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

#include "engine/render/Sprite.h"
#include "engine/render/Texture.h"
#include "engine/text/Font.h"
#include "resources/assets/ZELTools.h"
#include "uiinput/richtext/Effect.h"
#include "uiinput/richtext/FontCache.h"
#include "uiinput/richtext/Line.h"
#include "uiinput/richtext/OutlineDraw.h"
#include "uiinput/richtext/TextNode.h"

namespace ZEL {

// Scratch for one Render call, shared by all caches: Render empties it on entry and again on
// leaving the grouping, so a nested Render would free keys still being walked.
std::vector<Key> RenderCache::s_keys;

namespace {

// The values index DataPools::free and kKinds sizes it. Each run class needs a value of its own,
// because TakeData casts a pooled run by its kind alone.
enum Kind { kText = 0, kSprite = 1, kISprite = 2, kCartoon = 3, kKinds = 4 };

// Free lists per run kind; the pool owns every run it ever made.
struct DataPools {
    std::vector<std::unique_ptr<BaseData>> all;
    std::vector<BaseData*> free[kKinds];
};
// Allocated once and not deleted, so a cache destroyed during static teardown can still hand its
// runs back.
DataPools& Pools() {
    static auto* p = new DataPools;
    return *p;
}
// T and kind must always be paired the same way, since the cast below is unchecked. A recycled run
// arrives with its fields already reset by Release.
template <class T>
T* TakeData(int kind) {
    auto& p = Pools();
    if (!p.free[kind].empty()) {
        BaseData* d = p.free[kind].back();
        p.free[kind].pop_back();
        return static_cast<T*>(d);
    }
    auto d = std::make_unique<T>();
    d->kind = kind;
    // Taken before the move, which leaves d empty.
    T* raw = d.get();
    p.all.push_back(std::move(d));
    return raw;
}

std::vector<std::vector<BaseData*>*>& KeyLists() {
    static auto* lists = new std::vector<std::vector<BaseData*>*>;
    return *lists;
}
// Lists come back emptied by FreeKeys but with their capacity, so regrouping similar texts needs
// no new storage.
std::vector<BaseData*>* TakeKeyList() {
    auto& l = KeyLists();
    if (!l.empty()) {
        auto* v = l.back();
        l.pop_back();
        return v;
    }
    return new std::vector<BaseData*>;  // kept for the process in the pool
}

// The node's own setting wins over the owner's. The result can still be Default, which callers
// handle in their default branch. The node must not be null.
LineAlignment AlignmentOf(const NodeBase* node) {
    LineAlignment a = node->lineAlignment;
    if (a == LineAlignment::Default && node->owner) a = node->owner->lineAlignment();
    return a;
}

engine::Texture2D* FontTexture(engine::Font* font) {
    return font ? font->atlasTexture() : nullptr;
}

// Corners go around the quad in order; the callers here all pass them clockwise with y up, so the
// triangles face the same way.
void AddQuad(engine::VertexHelper& vh, engine::Vector2 a, engine::Vector2 b, engine::Vector2 c,
             engine::Vector2 d, engine::Vector2 ua, engine::Vector2 ub, engine::Vector2 uc,
             engine::Vector2 ud, engine::Color32 col) {
    // One call for the quad and its two triangles (0, 1, 2) and (2, 3, 0).
    engine::UIVertex q[4];
    q[0].position = {a.x, a.y, 0}, q[0].uv0 = ua;
    q[1].position = {b.x, b.y, 0}, q[1].uv0 = ub;
    q[2].position = {c.x, c.y, 0}, q[2].uv0 = uc;
    q[3].position = {d.x, d.y, 0}, q[3].uv0 = ud;
    for (engine::UIVertex& v : q) v.color = col;
    vh.AddUIVertexQuad(q);
}

}  // namespace

// Tools.AddLine: a quad from its top-left corner down and right, one texture coordinate.
void AddLineQuad(engine::VertexHelper& vh, engine::Vector2 leftPos, engine::Vector2 uv, float width,
                 float height, engine::Color color) {
    // With one texture coordinate at all four corners the quad shows a single atlas point, which
    // gives an even colour.
    AddQuad(vh, leftPos, {leftPos.x + width, leftPos.y}, {leftPos.x + width, leftPos.y - height},
            {leftPos.x, leftPos.y - height}, uv, uv, uv, uv, engine::Color32(color));
}

// Hands the run back to the pool, after which the caller must drop its pointer. A second call
// would list the run twice and give it to two takers.
void BaseData::Release() {
    OnRelease();
    node = nullptr;
    line = nullptr;
    // Has to return to -1: cartoon and handle-only sprite runs do not set it and rely on it to
    // stay out of the grouping.
    subMaterial = -1;
    m_Rect = {};
    Pools().free[kind].push_back(this);
}

bool BaseData::OnAlignByGeometry(engine::Vector2&, float) {
    return false;
}

engine::Vector2 BaseData::GetStartLeftBottom(float) const {
    engine::Vector2 p{m_Rect.x, m_Rect.y + m_Rect.height};
    const float lineH = line ? line->y : m_Rect.height;
    switch (AlignmentOf(node)) {
        case LineAlignment::Center:
            if (lineH != m_Rect.height) p.y += (lineH - m_Rect.height) / 2.0f;
            break;
        case LineAlignment::Bottom:
            p.y = m_Rect.y + lineH;
            break;
        default:
            break;
    }
    return p;
}

engine::Vector2 TextData::GetStartLeftBottom(float upp) const {
    const float lineH = line ? line->y : m_Rect.height;
    const float minY = line ? line->minY : 0;
    const float maxY = line ? line->maxY : 0;
    switch (AlignmentOf(node)) {
        case LineAlignment::Top:
            return {m_Rect.x, m_Rect.y + maxY * upp};
        case LineAlignment::Center:
            return {m_Rect.x, m_Rect.y + maxY * upp + (lineH - (maxY - minY) * upp) / 2.0f};
        case LineAlignment::Bottom:
            return {m_Rect.x, m_Rect.y + lineH + minY * upp};
        default:
            return {m_Rect.x, m_Rect.y + m_Rect.height};
    }
}

namespace {
// A glyph of the run's text from the atlas; the first one missing asks for
// the whole run once (one atlas look-up a glyph when all are there).
bool Glyph(engine::Font* font, std::u16string_view text, char16_t ch, int32_t size, engine::FontStyle style,
           engine::CharacterInfo& info, bool& requested) {
    if (font->GetCharacterInfo(ch, info, size, style)) return true;
    // The caller keeps this flag for its whole loop, so characters the font lacks cost one request
    // a run, not one each.
    if (requested) return false;
    requested = true;
    font->RequestCharactersInTexture(text, size, style);
    return font->GetCharacterInfo(ch, info, size, style);
}

// The scaled size of a text node, or 0 when it draws nothing.
int32_t ScaledSize(const TextNode* t, float ppu) {
    const float s = float(t->d_fontSize) * ppu;
    // Written as a negated test so that NaN also ends up as 0.
    if (!(s >= 1.0f)) return 0;
    if (s > float(FontCache::kMaxSize)) return FontCache::kMaxSize;
    // Truncates: font size 15 at 1.25 pixels per unit is 18.75 and becomes 18.
    return int32_t(s);
}
}  // namespace

// Widens the extents of the shared line, so runs on one line add up to a common range whatever
// their order. Values are font pixels at this ppu and go unscaled into the line.
void TextData::OnLineYCheck(float ppu) {
    auto* t = static_cast<TextNode*>(node);
    engine::Font* font = t->d_font.get();
    const int32_t size = ScaledSize(t, ppu);
    if (!font || size < 1 || !line) return;
    engine::CharacterInfo info;
    bool requested = false;
    for (char16_t ch : text) {
        if (!Glyph(font, text, ch, size, t->d_fontStyle, info, requested)) continue;
        if (float(info.minY) < line->minY) line->minY = float(info.minY);
        if (float(info.maxY) > line->maxY) line->maxY = float(info.maxY);
    }
}

bool TextData::OnAlignByGeometry(engine::Vector2& offset, float ppu) {
    auto* t = static_cast<TextNode*>(node);
    engine::Font* font = t->d_font.get();
    const int32_t size = ScaledSize(t, ppu);
    if (!font || size < 1) return true;
    engine::CharacterInfo info;
    bool requested = false;
    if (m_Rect.x == 0 && !text.empty() && Glyph(font, text, text[0], size, t->d_fontStyle, info, requested))
        offset.x = float(info.minX);
    // Lowest finite float as a marker for "no glyph found", which leaves offset.y alone below.
    float highest = -std::numeric_limits<float>::max();
    for (char16_t ch : text)
        if (Glyph(font, text, ch, size, t->d_fontStyle, info, requested) && float(info.maxY) > highest)
            highest = float(info.maxY);
    if (highest > -std::numeric_limits<float>::max() && line) {
        const float firstH = line->y * ppu;
        offset.y = std::max(offset.y, firstH - highest);
    }
    return true;
}

void TextData::Render(engine::VertexHelper& vh, const engine::Rect& area, engine::Vector2 offset, float ppu) {
    auto* t = static_cast<TextNode*>(node);
    const engine::Color color = t->currentColor();
    // Adding no vertices is enough to hide the run; a batch left empty this way is skipped by
    // RenderCache::Render.
    if (color.a <= 0.01f) return;
    engine::Font* font = t->d_font.get();
    const int32_t size = ScaledSize(t, ppu);
    if (!font || size < 1) return;
    const float upp = 1.0f / ppu;
    const float spacing = t->owner ? t->owner->GetWordSpacing(font) : 0.0f;
    const engine::Vector2 p = Place(GetStartLeftBottom(upp), offset, area);
    // Other runs of the batch may already be in vh. The effects at the end start from this index,
    // so they work on this run's geometry alone.
    const int32_t startIndex = vh.currentIndexCount();
    const engine::Color32 c32(color);
    float pen = 0;
    float lowY = std::numeric_limits<float>::max(), highY = -std::numeric_limits<float>::max();
    engine::CharacterInfo info;
    bool requested = false;
    for (char16_t ch : text) {
        // A missing glyph is left out without moving the pen, so the next one takes its place.
        if (!Glyph(font, text, ch, size, t->d_fontStyle, info, requested)) continue;
        // Pen and glyph metrics are pixels and upp turns them into layout units: at ppu 2, pen 10
        // and minX 2 put the left edge 6 units right of p.x.
        const float x0 = p.x + upp * (pen + float(info.minX)), x1 = p.x + upp * (pen + float(info.maxX));
        const float y0 = p.y + upp * float(info.minY), y1 = p.y + upp * float(info.maxY);
        AddQuad(vh, {x0, y1}, {x1, y1}, {x1, y0}, {x0, y0}, info.uvTopLeft, info.uvTopRight,
                info.uvBottomRight, info.uvBottomLeft, c32);
        // Spacing is added in pixels too, so it is scaled by upp along with the advance.
        pen += float(info.advance) + spacing;
        lowY = std::min(lowY, y0);
        highY = std::max(highY, y1);
    }
    const bool under = t->d_bUnderline || t->d_bDynUnderline;
    const bool strike = t->d_bStrickout || t->d_bDynStrickout;
    if (under || strike) {
        engine::CharacterInfo bar;
        // Fixed size and style whatever the run uses, because the bar glyph serves just as a
        // source of colour and its own shape is not drawn.
        if (!font->GetCharacterInfo(u'_', bar, 20, engine::FontStyle::Bold)) {
            font->RequestCharactersInTexture(u"_", 20, engine::FontStyle::Bold);
            font->GetCharacterInfo(u'_', bar, 20, engine::FontStyle::Bold);
        }
        // Midpoint of two opposite corners, the centre of the glyph's patch in the atlas.
        const engine::Vector2 uv{(bar.uvBottomLeft.x + bar.uvTopRight.x) / 2.0f,
                                 (bar.uvBottomLeft.y + bar.uvTopRight.y) / 2.0f};
        // Dynamic lines grow in a draw of their own (drawn whole with the
        // run when that kind has no maker).
        OutlineDraw* grow = nullptr;
        if ((t->d_bDynUnderline || t->d_bDynStrickout) && t->owner) {
            engine::Texture2D* ft = FontTexture(font);
            const bool blink = t->d_bBlink;
            // The key joins the node's text prefix with the atlas id, so lines with the same
            // prefix and atlas ask for the same draw.
            Draw* d = t->owner->GetDraw(int32_t(DrawType::Outline),
                                        t->textKeyPrefix() + (ft ? ft->GetInstanceID() : 0),
                                        [ft, blink](Draw& draw) {
                                            draw.texture(ft);
                                            if (auto* o = dynamic_cast<OutlineDraw*>(&draw))
                                                o->SetOpen<AlphaEffect>(blink);
                                        });
            grow = dynamic_cast<OutlineDraw*>(d);
        }
        const auto line = [&](engine::Vector2 at, bool dynamic) {
            if (dynamic && grow)
                grow->AddLine(t, at, m_Rect.width, 2.0f * upp, color, uv, float(t->d_dynSpeed));
            else
                AddLineQuad(vh, at, uv, m_Rect.width, 2.0f * upp, color);
        };
        // A static underline wins when both flags are set and is then drawn whole here.
        if (under) line({p.x, p.y - 2.0f}, t->d_bDynUnderline && !t->d_bUnderline);
        // The range test fails when no glyph was placed, as lowY and highY keep their start
        // values. Starting one pixel above the middle centres a bar two pixels thick: for 10 to 20
        // at upp 0.5 it runs from 15.5 down to 14.5.
        if (strike && lowY <= highY)
            line({p.x, upp + (lowY + highY) / 2.0f}, t->d_bDynStrickout && !t->d_bStrickout);
    }
    // Comes last so that lines added to vh get the effect as well; lines handed to the growing
    // draw are not in vh and do not.
    if (t->effectType == EffectType::Shadow)
        Effect::Shadow(vh, startIndex, t->effectColor, t->effectDistance);
    else if (t->effectType == EffectType::Outline)
        Effect::Outline(vh, startIndex, t->effectColor, t->effectDistance);
}

void TextData::OnMouseEnter() {
    if (node) node->onMouseEnter();
}
void TextData::OnMouseLevel() {
    if (node) node->onMouseLeave();
}

// Works by UTF-16 unit, so a character outside the basic plane becomes two question marks.
std::string TextData::ToString() const {
    std::string out;
    for (char16_t c : text) out += c < 128 ? char(c) : '?';
    return out;
}

void SpriteData::Render(engine::VertexHelper& vh, const engine::Rect& area, engine::Vector2 offset,
                        float ppu) {
    const engine::Color color = node ? node->d_color : engine::Color::white();
    if (color.a <= 0.01f) return;
    // Place flips the y axis, so p is the lower-left corner in local space and the quad is built
    // upwards from it.
    const engine::Vector2 p = Place(GetStartLeftBottom(1.0f / ppu), offset, area);
    const float w = m_Rect.width, h = m_Rect.height;
    // The full texture range stays in use when there is no engine sprite to supply its own.
    engine::Vector4 uv{0, 0, 1, 1};
    if (sprite && sprite->Get()) uv = sprite->Get()->outerUV();
    AddQuad(vh, p, {p.x, p.y + h}, {p.x + w, p.y + h}, {p.x + w, p.y}, {uv.x, uv.y}, {uv.x, uv.w},
            {uv.z, uv.w}, {uv.z, uv.y}, engine::Color32(color));
}

// The index is a position in materials and holds until Release clears that list. A null texture
// gets a slot like any other, so such runs are still batched.
int RenderCache::MaterialIndex(engine::Texture2D* texture) {
    for (size_t i = 0; i < materials.size(); ++i)
        if (materials[i] == texture) return int(i);
    materials.push_back(texture);
    return int(materials.size() - 1);
}

// The characters are copied, so the view may end after the call. Node and line are kept as plain
// pointers and must live until Release.
void RenderCache::cacheText(Line* line, TextNode* node, std::u16string_view text, const engine::Rect& rect) {
    auto* d = TakeData<TextData>(kText);
    d->node = node;
    d->line = line;
    d->m_Rect = rect;
    d->text.assign(text);
    d->subMaterial = MaterialIndex(FontTexture(node->d_font.get()));
    DataList.push_back(d);
}

void RenderCache::cacheSprite(Line* line, NodeBase* node, ISprite* sprite, const engine::Rect& rect) {
    // A handle without an engine sprite has no texture to batch by, so its run keeps subMaterial
    // -1. A null handle falls through and becomes an ordinary quad on the null texture.
    if (sprite && !sprite->Get()) {
        auto* d = TakeData<ISpriteData>(kISprite);
        d->node = node;
        d->line = line;
        d->m_Rect = rect;
        d->sprite = sprite;
        DataList.push_back(d);
        return;
    }
    auto* d = TakeData<SpriteData>(kSprite);
    d->node = node;
    d->line = line;
    d->m_Rect = rect;
    d->sprite = sprite;
    d->subMaterial = MaterialIndex(sprite && sprite->Get() ? sprite->Get()->texture() : nullptr);
    DataList.push_back(d);
}

// Leaves subMaterial at -1, which sends the run to the second pass of Render.
void RenderCache::cacheCartoon(Line* line, NodeBase* node, const engine::Rect& rect) {
    auto* d = TakeData<CartoonData>(kCartoon);
    d->node = node;
    d->line = line;
    d->m_Rect = rect;
    DataList.push_back(d);
}

// Runs return to the shared pool and may soon serve another cache, so pointers obtained through
// Get must not be kept past this call.
void RenderCache::Release() {
    for (BaseData* d : DataList) d->Release();
    DataList.clear();
    materials.clear();
}

namespace {
// Open-addressing index of the keys being grouped (key number + 1, 0 free),
// kept across calls so that grouping allocates nothing once warm.
std::vector<int32_t>& KeySlots() {
    static auto* slots = new std::vector<int32_t>;
    return *slots;
}
// Folds high bits into the low ones, since the table uses just the low bits of the hash as its
// slot.
uint64_t Mix(uint64_t h) {
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    return h;
}
uint32_t Bits(float v) {
    uint32_t u;
    std::memcpy(&u, &v, sizeof u);
    return u;
}
// Slot, blink and offset are packed into one number: sub 3 with blink and no offset is 3 << 2 | 2
// = 14. The rectangle counts only with offset set, matching SameKey.
uint64_t HashKey(int sub, bool blink, bool offset, const engine::Rect& r) {
    uint64_t h = Mix(uint64_t(uint32_t(sub)) << 2 | uint64_t(blink) << 1 | uint64_t(offset));
    if (offset) {
        h = Mix(h ^ (uint64_t(Bits(r.x)) << 32 | Bits(r.y)));
        h = Mix(h ^ (uint64_t(Bits(r.width)) << 32 | Bits(r.height)));
    }
    return h;
}
bool SameKey(const Key& k, int sub, bool blink, bool offset, const engine::Rect& r) {
    return k.subMaterial == sub && k.isBlink == blink && k.isOffset == offset &&
           (!offset || (k.offsetRect.x == r.x && k.offsetRect.y == r.y && k.offsetRect.width == r.width &&
                        k.offsetRect.height == r.height));
}
}  // namespace

size_t RenderCache::GroupKeys(const std::vector<BaseData*>& list, std::vector<Key>& keys) {
    auto& slots = KeySlots();
    // A power of two, so that cap - 1 works as a mask, and at least twice the possible number of
    // keys, so each probe loop meets a free slot. 20 runs with no keys need 40 and get 64.
    size_t cap = 16;
    while (cap < (list.size() + keys.size()) * 2) cap *= 2;
    // Only the part this call needs is used and cleared: a table grown by a
    // long text does not slow the short ones after it.
    if (slots.size() < cap) slots.resize(cap);
    std::fill(slots.begin(), slots.begin() + std::ptrdiff_t(cap), 0);
    for (size_t i = 0; i < keys.size(); ++i) {  // keys already present keep their places
        size_t at =
            HashKey(keys[i].subMaterial, keys[i].isBlink, keys[i].isOffset, keys[i].offsetRect) & (cap - 1);
        while (slots[at] != 0) at = (at + 1) & (cap - 1);
        slots[at] = int32_t(i + 1);
    }
    for (BaseData* d : list) {
        if (d->subMaterial < 0) continue;  // runs that draw themselves
        const bool blink = d->node && d->node->d_bBlink;
        const bool offset = d->node && d->node->d_bOffset;
        const engine::Rect rect = offset ? d->node->d_rectOffset : engine::Rect();
        size_t at = HashKey(d->subMaterial, blink, offset, rect) & (cap - 1);
        Key* found = nullptr;
        while (slots[at] != 0) {
            // Points into keys, which may move when it grows; found is therefore set anew after
            // push_back.
            Key& k = keys[size_t(slots[at] - 1)];
            if (SameKey(k, d->subMaterial, blink, offset, rect)) {
                found = &k;
                break;
            }
            at = (at + 1) & (cap - 1);
        }
        if (!found) {
            Key k;
            k.subMaterial = d->subMaterial;
            k.isBlink = blink;
            k.isOffset = offset;
            k.offsetRect = rect;
            k.nodes = TakeKeyList();
            keys.push_back(k);
            // The size after push_back is the new key's index plus one, the form the slots use to
            // keep 0 for free.
            slots[at] = int32_t(keys.size());
            found = &keys.back();
        }
        // Runs keep their list order inside a key, which is also the order in which they are
        // meshed.
        found->nodes->push_back(d);
    }
    return keys.size();
}

// Expects each key to hold a list from TakeKeyList; the lists go back to the pool empty.
void RenderCache::FreeKeys(std::vector<Key>& keys) {
    for (Key& k : keys) {
        k.nodes->clear();
        KeyLists().push_back(k.nodes);
    }
    keys.clear();
}

void RenderCache::Render(engine::VertexHelper& vh, const engine::Rect& area, engine::Vector2 start,
                         float ppu) {
    // Remembered for Get, which needs it to turn a local point back into layout coordinates.
    DrawOffset = start;
    auto& keys = s_keys;
    FreeKeys(keys);
    GroupKeys(DataList, keys);
    for (const Key& k : keys) {
        vh.Clear();
        for (BaseData* d : *k.nodes) d->Render(vh, area, start, ppu);
        // Checked after meshing, so a group of invisible runs does not ask the owner for a draw.
        if (vh.currentVertCount() == 0 || !mOwner) continue;
        engine::Texture2D* texture = materials[size_t(k.subMaterial)];
        // A key is created together with its first run, so element 0 exists. That run's node
        // supplies the prefix for the whole batch and must not be null.
        const int64_t key = (*k.nodes)[0]->node->keyPrefix() + (texture ? texture->GetInstanceID() : 0);
        const Key* kp = &k;  // small captures: the hook is built without the heap
        // The hook points into keys, which stays unchanged during this loop; it must not be called
        // after FreeKeys below.
        Draw* draw = mOwner->GetDraw(int32_t(k.drawType()), key, [texture, kp](Draw& d) {
            d.texture(texture);
            if (kp->isOffset) SetOffsetRange(d, kp->offsetRect);
        });
        if (draw) draw->FillMesh(vh);
    }
    vh.Clear();
    FreeKeys(keys);
    // Emoticons and self-drawing sprites add themselves to draws of their own.
    if (mOwner)
        for (BaseData* d : DataList)
            if (d->subMaterial < 0 && d->node) d->Render(vh, area, start, ppu);
    vh.Clear();
}

// Needs the same ppu as the Render that follows, because the collected extents are pixels at that
// scale.
void RenderCache::OnCheckLineY(float ppu) {
    for (BaseData* d : DataList) d->OnLineYCheck(ppu);
}

engine::Vector2 RenderCache::OnAlignByGeometry(float ppu, float firstLineHeight) {
    engine::Vector2 o{0, 0};
    for (BaseData* d : DataList) {
        // Layout y grows downwards, so this skips later lines; with a height of 20, a run at y 20
        // still counts and one at 21 does not.
        if (d->m_Rect.y > firstLineHeight) continue;
        // One run without geometry support cancels the offset for the whole text, including what
        // earlier runs added.
        if (!d->isAlignByGeometry()) return {0, 0};
        d->OnAlignByGeometry(o, ppu);
    }
    return o;
}

// Undoes BaseData::Place with the offset of the last Render: in an area 100 high with offset 10,
// local y 70 gives layout y 20. Where runs overlap, the first one cached wins.
BaseData* RenderCache::Get(engine::Vector2 pos, const engine::Rect& area) const {
    // Local y grows upwards; layout y downwards from the top.
    const engine::Vector2 p{pos.x - DrawOffset.x, area.height - pos.y - DrawOffset.y};
    for (BaseData* d : DataList)
        if (d->isContain(p)) return d;
    return nullptr;
}

// Appends without clearing out; a node split into several runs yields one entry for each.
void RenderCache::Get(std::vector<BaseData*>& out, const NodeBase* node) const {
    for (BaseData* d : DataList)
        if (d->node == node) out.push_back(d);
}

}  // namespace ZEL
