#include "uiinput/richtext/SymbolText.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>

#include "engine/log/EngineLog.h"
#include "engine/log/Report.h"
#include "engine/loop/Time.h"
#include "engine/objects/RectTransform.h"
#include "engine/objects/SceneObject.h"
#include "engine/ui/canvas/CanvasRenderer.h"
#include "runtime/Stream.h"
#include "uiinput/richtext/EffectDraw.h"
#include "uiinput/richtext/ElementSegment.h"
#include "uiinput/richtext/FontMaterial.h"
#include "uiinput/richtext/RectNodes.h"
#include "uiinput/richtext/TextNode.h"

namespace ZEL {

std::function<float(engine::Font*)> SymbolText::WorldSpacingByFont;

TextParser& SymbolText::sTextParser() {
    static auto* parser = new TextParser;
    return *parser;
}

std::vector<SymbolText*>& SymbolText::ActiveList() {
    static auto* list = new std::vector<SymbolText*>;
    return *list;
}

std::vector<SymbolText*>& SymbolText::Temps() {
    static auto* list = new std::vector<SymbolText*>;
    return *list;
}

SymbolText::SymbolText() : mRenderCache(this) {
    // Once for the process: the font event tells every label.
    static const engine::Event<engine::Font*>::Listener listener =
        engine::Font::textureRebuilt.AddListener([](engine::Font* f) { RebuildForFont(f); });
    (void)listener;
}

void SymbolText::List() {
    if (listed_) return;
    listed_ = true;
    ActiveList().push_back(this);
}

std::vector<SymbolText*>& SymbolText::Pending() {
    static auto* list = new std::vector<SymbolText*>;
    return *list;
}

int SymbolText::s_building = 0;

namespace {
// The round RunPending is telling; a label that goes during it leaves it.
std::vector<SymbolText*>* g_round = nullptr;
}  // namespace

void SymbolText::RunPending() {
    // A label told in a round may build and end its build here again: the
    // running call takes what that adds in its next round.
    if (g_round) return;
    // Each round tells the labels that heard of a rebuilt atlas during the
    // builds of the round before; a few rounds, then they wait for their
    // next rebuild with their flags set.
    std::vector<SymbolText*> round;
    g_round = &round;
    struct Done {
        ~Done() { g_round = nullptr; }
    } done;
    for (int i = 0; i < 4 && !Pending().empty() && s_building == 0; ++i) {
        round.clear();
        round.swap(Pending());
        for (size_t k = 0; k < round.size(); ++k)
            if (SymbolText* t = round[k]) t->FontTextureChangedOther();
    }
    for (SymbolText* t : Pending())
        t->m_textDirty = t->m_layoutDirty = t->m_renderNodeDirty = t->m_verticesDirty = true;
    Pending().clear();
}

void SymbolText::Unlist() {
    std::erase(Pending(), this);
    if (g_round) std::replace(g_round->begin(), g_round->end(), this, static_cast<SymbolText*>(nullptr));
    if (!listed_) return;
    listed_ = false;
    std::erase(ActiveList(), this);
    std::erase(Temps(), this);
}

void SymbolText::OnEnable() {
    List();
    if (sceneObject()) engine::Text::OnEnable();
}

void SymbolText::OnDisable() {
    Unlist();
    FreeDraws();
    if (sceneObject()) engine::Text::OnDisable();
}

void SymbolText::FontTextureChangedOther() {
    // A glyph request of this label's own build rebuilt the atlas: the build
    // looks at the atlas when it ends (freeing its draws now would drop
    // batches already made).
    if (building_) return;
    if (s_building > 0) {
        // Another label is building: the batch tables and the worker mesh
        // are its. This one is told again when that build ends.
        auto& pending = Pending();
        if (std::find(pending.begin(), pending.end(), this) == pending.end()) pending.push_back(this);
        return;
    }
    if (sceneObject() && engine::CanvasUpdateRegistry::IsRebuildingGraphics()) {
        // The canvas is rebuilding: no new rebuild can be queued, so the
        // geometry is rebuilt at once.
        m_textDirty = m_layoutDirty = m_renderNodeDirty = m_verticesDirty = true;
        FreeDraws();
        if (isActiveAndEnabled()) Rebuild(engine::CanvasUpdate::PreRender);
        return;
    }
    SetAllDirty();
}

void SymbolText::RebuildForFont(engine::Font* f) {
    auto& temps = Temps();
    if (!temps.empty() || !f) return;  // already telling labels of a change
    for (SymbolText* t : ActiveList())
        if (t->font.get() == f) temps.push_back(t);
    // A label may leave the list while another is told (OnDisable erases it).
    while (!temps.empty()) {
        SymbolText* t = temps.back();
        temps.pop_back();
        t->FontTextureChangedOther();
    }
}

void SymbolText::OnFontWordSpaceing(engine::Font* f) {
    for (SymbolText* t : ActiveList()) {
        if (t->wordSpacing != -1) continue;
        for (const auto& n : t->mNodeList) {
            auto* tn = dynamic_cast<const TextNode*>(n.get());
            if (tn && tn->d_font.get() == f) {
                t->SetAllDirty();
                break;
            }
        }
    }
}

SymbolText::~SymbolText() {
    // The engine has disabled a label on a scene object before this.
    Unlist();
    mRenderCache.Release();
    Clear();
    Line::Free(mLines);
}

void SymbolText::text(const std::string& value) {
    if (value.empty()) {
        if (text_.empty()) return;
        text_.clear();
        m_verticesDirty = true;
        SetTextDirty();
        return;
    }
    if (value == text_) return;
    text_ = value;
    m_verticesDirty = true;
    m_layoutDirty = true;
    SetTextDirty();
}

void SymbolText::SetTextDirty() {
    m_textDirty = true;
    m_renderNodeDirty = true;
    if (sceneObject()) engine::Text::SetMaterialDirty();  // queues the graphic rebuild when active
    FreeDraws();
}

void SymbolText::SetVerticesDirty() {
    m_verticesDirty = true;
    if (!sceneObject()) return;
    engine::Text::SetVerticesDirty();
    engine::Text::SetMaterialDirty();
}

void SymbolText::SetLayoutDirty() {
    FreeDraws();
    SetVerticesDirty();
    m_layoutDirty = true;
    if (sceneObject()) engine::Text::SetLayoutDirty();
}

void SymbolText::SetAllDirty() {
    SetVerticesDirty();
    SetLayoutDirty();
    SetTextDirty();
}

void SymbolText::SetRenderDirty() {
    FreeDraws();
    SetVerticesDirty();
    m_renderNodeDirty = true;
}

void SymbolText::SetMinLineHeight(int value) {
    if (value == m_MinLineHeight) return;
    m_MinLineHeight = value;
    SetAllDirty();
}

void SymbolText::SetLineAlignment(LineAlignment value) {
    if (value == m_LineAlignment) return;
    m_LineAlignment = value;
    SetAllDirty();
}

std::shared_ptr<BF::Cartoon> SymbolText::GetCartoon(const std::string& name) {
    return getCartoon ? getCartoon(name) : Owner::GetCartoon(name);
}

float SymbolText::GetWordSpacing(engine::Font* f) const {
    if (wordSpacing == -1 && WorldSpacingByFont) return WorldSpacingByFont(f);
    return wordSpacing;
}

ElementSegment* SymbolText::elementSegment() {
    return ESFactory::Get(m_SegmentElement);
}

Draw* SymbolText::GetDraw(int32_t type, int64_t key, const DrawCreate& onCreate) {
    for (auto& d : m_UsedDraws)
        if (int32_t(d->type()) == type && d->key() == key) return d.get();
    std::unique_ptr<Draw> draw = DrawFactory::Create(sceneObject(), DrawType(type));
    if (!draw) return nullptr;  // a kind without a maker: that batch is skipped
    draw->key(key);
    Draw* raw = draw.get();
    m_UsedDraws.push_back(std::move(draw));
    if (onCreate) onCreate(*raw);
    return raw;
}

void SymbolText::FreeDraws() {
    if (stepping_) {
        // A draw's step re-rendered the label: the draws go back once the
        // step is over, so none is freed while it runs.
        for (auto& d : m_UsedDraws) steppedOut_.push_back(std::move(d));
        m_UsedDraws.clear();
        return;
    }
    // Swapped out first: freeing may not reach the list being emptied. Both
    // lists keep their capacity.
    freeing_.swap(m_UsedDraws);
    // Last first: the pools hand the last kept out first, so the next
    // render takes the same draws in the same order and their buffers fit.
    for (auto it = freeing_.rbegin(); it != freeing_.rend(); ++it) DrawFactory::Free(std::move(*it));
    freeing_.clear();
}

void SymbolText::Clear() {
    for (auto& n : mNodeList)
        if (!n) engine::EngineLog::LogError("FreeNode error! node == null");
    // The draws first: their entries hold what the nodes hold.
    FreeDraws();
    mRenderCache.Release();
    mNodeList.clear();
}

Config SymbolText::CreateConfig() const {
    Config c;
    c.anchor = Anchor::Null;
    c.font = font;
    c.fontStyle = fontStyle;
    c.fontSize = fontSize;
    c.fontColor = m_Color;
    c.dyncSpeed = 320;
    c.nextLineX = 0;
    c.lineAlignment = m_LineAlignment;
    c.defaultFaceHeight = faceHieght;
    // A mesh effect on the label's object becomes the runs' effect.
    if (sceneObject()) {
        const engine::Shadow* chosen = GetComponent<engine::Outline>();
        if (!chosen) chosen = GetComponent<engine::Shadow>();
        if (chosen) {
            c.effectType =
                dynamic_cast<const engine::Outline*>(chosen) ? EffectType::Outline : EffectType::Shadow;
            c.effectColor = chosen->effectColor();
            c.effectDistance = chosen->effectDistance();
        }
    }
    return c;
}

bool SymbolText::StyleChanged() const {
    const engine::Color c = m_Color;
    return parsedFont_ != (font.get() ? font->GetInstanceID() : 0) || parsedSize_ != fontSize ||
           parsedStyle_ != fontStyle ||
           !(parsedColor_.r == c.r && parsedColor_.g == c.g && parsedColor_.b == c.b &&
             parsedColor_.a == c.a);
}

void SymbolText::UpdateByDirty() {
    // The start style is read at the parse: a changed one parses again.
    if (!m_textDirty && StyleChanged()) m_textDirty = true;
    if (m_textDirty) {
        UpdateByTextDirty();
        UpdateTextHeight();
        UpdateRenderElement();
    } else if (m_layoutDirty) {
        UpdateTextHeight();
        UpdateRenderElement();
    } else if (m_renderNodeDirty) {
        UpdateRenderElement();
    }
}

void SymbolText::UpdateByTextDirty() {
    m_textDirty = false;
    parsedFont_ = font.get() ? font->GetInstanceID() : 0;
    parsedSize_ = fontSize;
    parsedStyle_ = fontStyle;
    parsedColor_ = m_Color;
    Clear();
    ++parseCount;
    sTextParser().parser(this, text_, CreateConfig(), mNodeList, getExternalNode);
}

void SymbolText::UpdateTextHeight() {
    m_layoutDirty = false;
    mRenderCache.Release();
    Line::Free(mLines);
    const float width = size.x > 0 ? size.x : 10.0f;
    d_Around.Clear();
    for (auto& n : mNodeList)
        if (auto* r = dynamic_cast<RectSpriteNode*>(n.get())) d_Around.Add(r->rect);
    Line::capReached = false;
    Line::Push(mLines, 0, 0);
    engine::Vector2 pos{0, 0};
    // Pixels per unit of 0, below or not a number lays nothing out.
    const float ppu = pixelsPerUnit > 0 && std::isfinite(pixelsPerUnit) ? pixelsPerUnit : 0.0f;
    if (ppu > 0)
        for (auto& n : mNodeList)
            if (n) n->fill(pos, mLines, width, ppu);
    if (Line::capReached) {
        engine::EngineLog::LogFormat(engine::LogType::Error,
                                     "rich text: more than {0} lines, the rest is not shown",
                                     int64_t(Line::kMaxLines));
        Line::capReached = false;
    }
    float top = 0;
    for (Line* l : mLines) {
        l->y = std::max(l->y, float(m_MinLineHeight));
        l->top = top;
        top += l->y;
    }
}

void SymbolText::UpdateRenderElement() {
    m_renderNodeDirty = false;
    if (!(pixelsPerUnit > 0) || !(size.x > 0)) return;
    FreeDraws();
    mRenderCache.Release();
    float x = 0;
    int yline = 0;
    for (auto& n : mNodeList)
        if (n) n->render(size.x, mRenderCache, x, yline, mLines, 0, 0);
}

bool SymbolText::Rebuild() {
    if (!(pixelsPerUnit < 10)) return false;
    if (building_) return false;
    {
        const Building guard(*this);
        UpdateByDirty();
        BuildDraws();
        for (auto& d : m_UsedDraws) d->OnRenderEnd();
        m_verticesDirty = false;
    }
    if (s_building == 0) RunPending();
    return true;
}

void SymbolText::BuildDraws() {
    static engine::VertexHelper* vh = new engine::VertexHelper;
    OnPopulateMesh(*vh);
}

void SymbolText::TakePlacement() {
    // The text's stored string (set by a template, a scene or hot code) is
    // the markup whenever it changes. Read while rebuilding: the flags only.
    if (engine::Text::text != storedText_) {
        storedText_ = engine::Text::text;
        if (storedText_ != text_) {
            text_ = storedText_;
            FreeDraws();
            m_textDirty = m_renderNodeDirty = m_layoutDirty = m_verticesDirty = true;
        }
    }
    auto* rt = rectTransform();
    if (!rt) return;
    const engine::Rect r = rt->rect();
    const engine::Vector2 now{r.width, r.height};
    pivot = rt->pivot();
    pixelsPerUnit = engine::Text::pixelsPerUnit();
    if (now.x != size.x || now.y != size.y) {
        // Read while rebuilding: the flags only, nothing is queued again.
        size = now;
        FreeDraws();
        m_verticesDirty = true;
        m_layoutDirty = true;
    }
}

void SymbolText::Rebuild(engine::CanvasUpdate update) {
    if (update != engine::CanvasUpdate::PreRender || !sceneObject()) return;
    if (engine::CanvasRenderer* cr = canvasRenderer(); cr && cr->cull()) return;
    TakePlacement();
    if (!(pixelsPerUnit < 10) || building_) return;
    {
        const Building guard(*this);
        UpdateByDirty();
        // The base rebuild runs the mesh build (the draws) and the material update.
        m_VertsDirty = true;
        m_MaterialDirty = true;
        engine::Text::Rebuild(update);
        if (engine::IsAlive(this)) NoteAtlasSeen();
    }
    if (s_building == 0) RunPending();
    if (!engine::IsAlive(this)) return;
    for (auto& d : m_UsedDraws) d->OnRenderEnd();
    m_verticesDirty = false;
}

void SymbolText::UpdateMaterial() {
    engine::Text::UpdateMaterial();
    if (!isActiveAndEnabled() || m_UsedDraws.empty()) return;
    std::vector<engine::Component*>& comps = modifiers_;
    comps.clear();
    sceneObject()->GetComponents(comps);
    // The modifiers are callers' code: the draws are taken by place and
    // checked again after them (a modifier may re-render the label).
    for (size_t i = 0; i < m_UsedDraws.size(); ++i) {
        Draw* d = m_UsedDraws[i].get();
        if (!d->srcMat()) d->srcMat(material());
        engine::Material* m = d->srcMat();
        for (size_t k = 0; k < comps.size(); ++k) {
            if (!engine::IsAlive(comps[k])) continue;
            auto* mod = dynamic_cast<engine::IMaterialModifier*>(comps[k]);
            if (!mod) continue;
            try {
                m = mod->GetModifiedMaterial(m);
            } catch (...) {
                engine::ReportException(std::current_exception());
            }
        }
        if (i < m_UsedDraws.size() && m_UsedDraws[i].get() == d) d->UpdateMaterial(m);
    }
}

engine::Material* SymbolText::defaultMaterial() const {
    if (engine::Material* m = FontMaterial::Get(activeFont())) return m;
    return engine::Text::defaultMaterial();
}

void SymbolText::OnPopulateMesh(engine::VertexHelper& vh) {
    // Glyphs asked for while building may rebuild the atlas, moving the
    // glyphs built before: then the batches are built once more (the second
    // build asks for nothing new).
    engine::Font* f = font.get();
    const uint32_t before = f ? f->atlasGeneration() : 0;
    PopulateDraws(vh);
    if (f && engine::IsAlive(f) && f->atlasGeneration() != before) {
        FreeDraws();
        PopulateDraws(vh);
    }
}

void SymbolText::PopulateDraws(engine::VertexHelper& vh) {
    const float w = size.x, h = size.y;
    if (w < 0 || h < 0 || mRenderCache.empty()) {
        vh.Clear();
        last_size = {0, 0};
        return;
    }
    float total = 0;
    for (const Line* l : mLines) total += l->y;
    const int a = int(alignment);
    float s = 0;
    if (a >= 3 && a <= 5)
        s = (h - total) / 2.0f;
    else if (a >= 6 && a <= 8)
        s = h - total;
    // Layout y grows downwards from the top of the rectangle; a layout point
    // (x, y) lands at the local (x + start.x, h - (y + start.y)).
    engine::Vector2 start{-pivot.x * w, pivot.y * h + s};
    vh.Clear();
    for (Line* l : mLines) {
        l->minY = std::numeric_limits<float>::max();
        l->maxY = -std::numeric_limits<float>::max();
    }
    mRenderCache.OnCheckLineY(pixelsPerUnit);
    for (Line* l : mLines)
        if (l->minY > l->maxY) l->minY = l->maxY = 0;
    if (alignByGeometry && !mLines.empty()) {
        const engine::Vector2 o = mRenderCache.OnAlignByGeometry(pixelsPerUnit, mLines[0]->y);
        start.x -= o.x;
        start.y -= o.y;
    }
    // Draws kept from the last build take their runs anew.
    for (auto& d : m_UsedDraws)
        if (auto* e = dynamic_cast<EffectDrawObjec*>(d.get())) e->ClearRuns();
    mRenderCache.Render(vh, engine::Rect(0, 0, w, h), start, pixelsPerUnit);
    last_size = size;
}

float SymbolText::preferredWidth() const {
    auto* self = const_cast<SymbolText*>(this);
    self->TakePlacement();  // the layout asks before the first rebuild
    self->UpdateByDirty();
    float widest = 0, sum = 0;
    for (auto& n : mNodeList) {
        if (!n) continue;
        sum += n->getWidth();
        if (n->isNewLine()) {
            widest = std::max(widest, sum);
            sum = 0;
        }
    }
    widest = std::max(widest, sum);
    return widest + 2;
}

float SymbolText::preferredHeight() const {
    auto* self = const_cast<SymbolText*>(this);
    self->TakePlacement();  // the layout asks before the first rebuild
    self->UpdateByDirty();
    float sum = 0;
    for (const Line* l : mLines) sum += l->y;
    return sum;
}

void SymbolText::Update() {
    UpdateSelf(engine::Time::deltaTime());
}

void SymbolText::UpdateSelf(float dt) {
    if (stepping_) return;  // a draw's step stepping the label again
    stepping_ = true;
    // By index: a step may re-render the label, emptying the list (the
    // draws then wait in steppedOut_) or refilling it with new draws.
    const size_t n = m_UsedDraws.size();
    for (size_t i = 0; i < n && i < m_UsedDraws.size(); ++i) {
        // A step that throws is reported and the others still run.
        try {
            m_UsedDraws[i]->UpdateSelf(dt);
        } catch (...) {
            engine::ReportException(std::current_exception());
        }
    }
    stepping_ = false;
    for (auto& d : steppedOut_) DrawFactory::Free(std::move(d));
    steppedOut_.clear();
}

SymbolLabel::SymbolLabel(std::string markup) {
    text_ = std::move(markup);
}

void SymbolLabel::text(const std::string&) {
    throw rt::NotSupportedException("text");
}

void SymbolLabel::MarkLayoutDirty() {
    SetLayoutDirty();
    m_textDirty = true;
}

}  // namespace ZEL
