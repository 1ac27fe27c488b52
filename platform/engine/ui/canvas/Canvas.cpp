// [SECTION] canvas roles and placement
// [SECTION] update registry
// [SECTION] draw order
// [SECTION] drawing
#include "engine/ui/canvas/Canvas.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "engine/log/Report.h"
#include "engine/math/Mathf.h"
#include "engine/objects/Lifetime.h"
#include "engine/objects/RectTransform.h"
#include "engine/objects/SceneObject.h"
#include "engine/objects/ScratchVector.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/system/Screen.h"
#include "engine/ui/canvas/CanvasGroup.h"
#include "engine/ui/canvas/CanvasRenderer.h"
#include "engine/ui/canvas/CanvasScaler.h"
#include "engine/ui/canvas/Graphic.h"
#include "engine/ui/canvas/Mask.h"
#include "engine/ui/canvas/RectMask2D.h"
#include "engine/ui/canvas/RectTransformUtility.h"

namespace engine {

// One line of a sorting canvas's draw list.
struct Canvas::Entry {
    // A mask gives two lines: MaskWrite before its children and MaskClear after them. StencilFor
    // reads the kind as the numbers 0, 1 and 2, so the order of these names matters.
    enum Kind : uint8_t { Draw, MaskWrite, MaskClear };
    Handle<Graphic> graphic;             // none for a canvas renderer drawn on its own
    Handle<CanvasRenderer> lone;         // that renderer
    // A raw pointer kept beside the handles to save a lookup. It must not be followed until Live()
    // has said yes.
    CanvasRenderer* renderer = nullptr;  // valid while the graphic (or lone) is
    Kind kind = Draw;
    bool showColor = true;
    uint8_t level = 0;   // stencil level (masks above, this one included for a mask)
    bool clipped = false;
    Rect clip;           // canvas space
    float alpha = 1.0f;  // of the canvas groups above

    // Checks the owning handle as well as the renderer, since either can be destroyed between the
    // walk that built the list and the drawing that reads it.
    bool Live() const {
        if (lone) return engine::IsAlive(renderer);
        return graphic.get() && engine::IsAlive(renderer);
    }
    // The object it draws: the graphic's, or the lone renderer's.
    Component* Owner() const { return lone ? static_cast<Component*>(lone.get()) : graphic.get(); }
};

// A rect the clipping of a sorting canvas was worked out from: a rect mask's
// (padded) or a clipped graphic's, in canvas space.
struct Canvas::ClipWatch {
    // ClipMoved() works the rect out again and compares it with `at`; a handle that has gone empty
    // counts as moved.
    Handle<RectTransform> rect;
    Handle<RectMask2D> mask;  // set for a mask's rect
    Rect at;
};

// Raised by PerformUpdate after the layout and graphic rebuilds and before the draw order is
// built, so what a handler changes can still reach this update's order.
Event<> Canvas::willRenderCanvases;

namespace {

// The canvases that are enabled, added in OnEnable and removed in OnDisable. The list is made on
// first use, so it does not depend on the order in which globals are set up.
std::vector<Handle<Canvas>>& AllCanvases() {
    static std::vector<Handle<Canvas>> all;
    return all;
}
// Raised before use, so the first canvas enabled gets 1. A canvas enabled again gets a new, higher
// number and so moves behind its equals in the sort.
uint64_t g_canvasSequence = 0;
constexpr int32_t kMaxNesting = 256;

bool Finite(float f) { return std::isfinite(f); }

// Writes only on a difference, so a canvas that already fits its target is not touched again by
// each update. A NaN compares unequal and is therefore written over.
void SetIfChanged(RectValue& v, Vector2 value) {
    Vector2 now = v();
    if (!(now.x == value.x && now.y == value.y)) v(value);
}

}  // namespace

// [SECTION] canvas roles and placement ------------------------------------------------

Canvas::Canvas() = default;

// The draw source was registered with this canvas's own pointer, so the registration must not
// outlive it.
Canvas::~Canvas() {
    if (source_) RenderPass::RemoveDrawSource(source_);
}

// Finds the nearest active and enabled canvas on t or above it, or null. A disabled canvas does
// not hide an enabled one on the same object or higher up. The step limit ends the climb if the
// parent chain does not.
Canvas* Canvas::FindFor(const Transform* t) {
    int32_t steps = 0;
    for (; t && steps < 100000; t = t->parent(), ++steps) {
        SceneObject* go = t->sceneObject();
        Canvas* first = go->GetComponent<Canvas>();
        if (!first) continue;
        if (first->isActiveAndEnabled()) return first;
        std::vector<Canvas*> cs;  // rare: a disabled canvas beside an enabled one
        go->GetComponents(cs);
        for (Canvas* c : cs)
            if (c->isActiveAndEnabled()) return c;
    }
    return nullptr;
}

// The draw list belongs to the sorting canvas, so marking this canvas alone would leave a nested
// one's changes unseen. Raising the watch also outdates the batch collected from the old order.
void Canvas::MarkOrderDirty() noexcept {
    orderDirty_ = true;
    ChangeWatch::Raise(changes_.id());
    if (Canvas* s = sortingCanvas()) s->orderDirty_ = true, ChangeWatch::Raise(s->changes_.id());
}

// Climbs to the top without stopping at the first hit, so the highest enabled canvas wins. With
// none above, the canvas is its own root, even when it is disabled itself.
Canvas* Canvas::rootCanvas() const {
    const Canvas* root = this;
    int32_t steps = 0;
    for (Transform* t = transform()->parent(); t; t = t->parent()) {
        if (++steps > 100000) break;
        if (Canvas* c = t->sceneObject()->GetComponent<Canvas>(); c && c->isActiveAndEnabled()) root = c;
    }
    return const_cast<Canvas*>(root);
}

bool Canvas::isRootCanvas() const { return rootCanvas() == this; }

// Counts the enabled canvases above this one, so a root canvas has depth 0.
int32_t Canvas::nestingDepth() const {
    int32_t n = 0;
    for (Transform* t = transform()->parent(); t; t = t->parent())
        if (Canvas* c = t->sceneObject()->GetComponent<Canvas>(); c && c->isActiveAndEnabled()) ++n;
    return n;
}

// Finds the canvas whose draw list holds this one's graphics. With root A, B below it, C below B
// overriding sorting and D below C, B answers A while D answers C. It recurses through the nearest
// enabled parent canvas and ends at an override or the root.
Canvas* Canvas::sortingCanvas() const {
    if (m_OverrideSorting || isRootCanvas()) return const_cast<Canvas*>(this);
    Canvas* parent = FindFor(transform()->parent());
    return parent ? parent->sortingCanvas() : const_cast<Canvas*>(this);
}

// The root's mode rules the whole tree. The setter stores the value on this canvas, where it stays
// without effect until the canvas is a root itself.
RenderMode Canvas::renderMode() const {
    Canvas* r = rootCanvas();
    return r == this ? m_RenderMode : r->m_RenderMode;
}
void Canvas::renderMode(RenderMode m) { m_RenderMode = m; }

Camera* Canvas::worldCamera() const {
    Canvas* r = rootCanvas();
    return r == this ? m_Camera.get() : r->m_Camera.get();
}
void Canvas::worldCamera(Camera* c) { m_Camera = Handle<Camera>(c); }

// A value that is not finite would spoil the position and scale that Place() derives from it, so
// it is refused and the old distance stays.
void Canvas::planeDistance(float d) {
    if (!Finite(d)) {
        ReportError("Canvas '{0}': plane distance {1} is not finite; refused", name(), d);
        return;
    }
    m_PlaneDistance = d;
}

bool Canvas::pixelPerfect() const {
    Canvas* r = rootCanvas();
    return r == this ? m_PixelPerfect : r->m_PixelPerfect;
}

float Canvas::scaleFactor() const {
    Canvas* r = rootCanvas();
    return r == this ? m_ScaleFactor : r->m_ScaleFactor;
}
// Place() divides by this factor, so zero, negative and non-finite values are refused and the old
// one stays. The error is reported once; scaleRefused_ silences repeats until a good value comes
// in, which matters for a caller that sets it each frame.
void Canvas::scaleFactor(float f) {
    if (!Finite(f) || f <= 0.0f) {
        if (!scaleRefused_) ReportError("Canvas '{0}': scale factor {1} is refused (finite and above 0)", name(), f);
        scaleRefused_ = true;
        return;
    }
    scaleRefused_ = false;
    m_ScaleFactor = f;
}

void Canvas::referencePixelsPerUnit(float v) {
    if (!Finite(v) || v <= 0.0f) {
        ReportError("Canvas '{0}': reference pixels per unit {1} is refused (finite and above 0)", name(), v);
        return;
    }
    m_ReferencePixelsPerUnit = v;
}

// Switching this moves a whole subtree from one canvas's draw list to another's, so the order of
// every enabled canvas is marked. The draw source itself follows at the next UpdateSource().
void Canvas::overrideSorting(bool v) {
    if (v == m_OverrideSorting) return;
    m_OverrideSorting = v;
    CanvasUpdateRegistry::MarkDrawOrderDirty();
}

// A nested canvas without an override reports the order of the canvas it is drawn with, not the
// value stored on itself.
int32_t Canvas::sortingOrder() const {
    Canvas* s = sortingCanvas();
    return s == this ? m_SortingOrder : s->m_SortingOrder;
}
int32_t Canvas::sortingLayerID() const {
    Canvas* s = sortingCanvas();
    return s == this ? m_SortingLayerID : s->m_SortingLayerID;
}

std::vector<Graphic*> Canvas::graphics() const {
    std::vector<Graphic*> out;
    for (const auto& h : graphics_)
        if (Graphic* g = h.get()) out.push_back(g);
    return out;
}

// Leaves out the clearing lines, otherwise a mask's graphic would be listed twice. Canvas
// renderers drawn on their own have no graphic and do not appear either. The result is that of the
// last build, and empty before the first.
std::vector<Graphic*> Canvas::drawOrder() const {
    std::vector<Graphic*> out;
    if (!order_) return out;
    for (const Entry& e : *order_)
        if (e.kind != Entry::MaskClear)
            if (Graphic* g = e.graphic.get()) out.push_back(g);
    return out;
}

void Canvas::OnEnable() {
    CanvasUpdateRegistry::MarkDrawOrderDirty();
    orderDirty_ = true;
    // The hook captures nothing, so it does not matter which canvas set it last or whether that
    // canvas still exists.
    Transform::siblingOrderChanged = [](Transform* parent) noexcept { CanvasUpdateRegistry::MarkDrawOrderDirty(parent); };
    // A fresh number places this canvas after those enabled earlier with the same sorting order.
    // It also outdates a batch collected before the canvas was disabled, because the sequence is
    // part of what a batch is checked against.
    sequence_ = ++g_canvasSequence;
    auto& all = AllCanvases();
    std::erase_if(all, [](const Handle<Canvas>& h) { return !h; });
    all.emplace_back(this);
    UpdateSource();
    Announce();
}

void Canvas::OnDisable() {
    CanvasUpdateRegistry::MarkDrawOrderDirty();
    if (source_) RenderPass::RemoveDrawSource(source_);
    source_ = {};
    // -1 stands for a canvas that takes no place of its own in the render order.
    renderOrder_ = -1;
    if (order_) order_->clear();
    if (watches_) watches_->clear();
    // Clearing wasSorting_ makes the next update treat the canvas as newly sorting and walk its
    // hierarchy afresh, as the lists were emptied above.
    orderDirty_ = true, wasSorting_ = false;
    auto& all = AllCanvases();
    std::erase_if(all, [this](const Handle<Canvas>& h) { return !h || h.get() == this; });
    Announce();
}

void Canvas::OnDestroy() {
    if (source_) RenderPass::RemoveDrawSource(source_);
    // Emptied so that the destructor does not remove the same source a second time.
    source_ = {};
}

const MessageTable* Canvas::messageTable() const {
    // Built once and shared by the canvases; it extends the table of the base class with the
    // parent change message.
    static const MessageTable table = MessageTable::Builder<Canvas>(Behaviour::messageTable())
                                          .Add(messages::OnTransformParentChanged.text(), &Canvas::OnTransformParentChanged)
                                          .Build();
    return &table;
}

// A new parent can turn a root into a nested canvas or the reverse, so the draw source is settled
// before the graphics below look for their canvas. A disabled canvas skips this and catches up in
// OnEnable.
void Canvas::OnTransformParentChanged() {
    if (!isActiveAndEnabled()) return;
    UpdateSource();
    Announce();
}

void Canvas::Announce() {
    // Graphics below (and this object's own) find their canvas again.
    sceneObject()->BroadcastMessage(kCanvasHierarchyChanged, {}, SendMessageOptions::DontRequireReceiver);
}

// Brings the registered draw source in line with the canvas's present role. It can be called
// repeatedly: a nested canvas without an override holds no source, and an unchanged one keeps the
// source it has. PerformUpdate calls it for each enabled canvas, which picks up mode, camera and
// override changes whose setters do not.
void Canvas::UpdateSource() {
    bool sorting = isActiveAndEnabled() && (m_OverrideSorting || isRootCanvas());
    if (!sorting) {
        if (source_) RenderPass::RemoveDrawSource(source_);
        source_ = {};
        return;
    }
    RenderMode mode = renderMode();
    // A screen space canvas set to use a camera but without one falls back to overlay drawing;
    // CollectDraws makes the same choice, and the two must agree.
    bool overlay = mode == RenderMode::ScreenSpaceOverlay || (mode == RenderMode::ScreenSpaceCamera && !worldCamera());
    // The overlay flag is fixed when a source is added, so a change of it needs a removal and a
    // new registration.
    if (source_ && overlay == sourceOverlay_) return;
    if (source_) RenderPass::RemoveDrawSource(source_);
    source_ = RenderPass::AddDrawSource(this, this, overlay);
    sourceOverlay_ = overlay;
}

// Sizes and places a root canvas to fill its target. PerformUpdate calls it for roots only, which
// is why it reads its own fields and not the getters that go through the root. World space
// canvases are left where they are.
void Canvas::Place() {
    auto* rt = dynamic_cast<RectTransform*>(transform());
    if (!rt) return;
    RenderMode mode = m_RenderMode;
    if (mode == RenderMode::WorldSpace) return;
    Camera* cam = m_Camera.get();
    float sf = m_ScaleFactor;
    Vector2 pixels;
    if (mode == RenderMode::ScreenSpaceCamera && cam) {
        pixels = Vector2(float(cam->pixelWidth()), float(cam->pixelHeight()));
    } else {
        pixels = Vector2(float(Screen::width()), float(Screen::height()));
    }
    pixels = Vector2(std::max(pixels.x, 0.0f), std::max(pixels.y, 0.0f));
    SetIfChanged(rt->anchorMin, Vector2(0, 0));
    SetIfChanged(rt->anchorMax, Vector2(0, 0));
    SetIfChanged(rt->pivot, Vector2(0.5f, 0.5f));
    // The rect is measured in canvas units: a 1920 by 1080 target with a scale factor of 2 gives
    // 960 by 540, and the scale set below stretches that back over the target.
    SetIfChanged(rt->sizeDelta, Vector2(pixels.x / sf, pixels.y / sf));
    if (mode == RenderMode::ScreenSpaceCamera && cam) {
        float d = m_PlaneDistance;
        // The height the camera sees at the plane distance. An orthographic size of 5 gives 10 at
        // any distance; a field of view of 60 degrees at distance 100 gives 2 * 100 * tan(30),
        // about 115.5.
        float worldHeight = cam->orthographic() ? 2.0f * cam->orthographicSize()
                                                : 2.0f * d * std::tan(cam->fieldOfView() * 0.5f * Mathf::Deg2Rad);
        // World units per canvas unit. With 10 units of visible height, 1080 pixels and a scale
        // factor of 2, this is 10 / 540, about 0.0185. A target without height gives 0 instead of
        // a division by zero.
        float s = pixels.y > 0 ? worldHeight / (pixels.y / sf) : 0.0f;
        if (!Finite(s)) s = 0.0f;
        Vector3 scale(s, s, s);
        if (!(rt->localScale() == scale)) rt->localScale(scale);
        Transform* ct = cam->transform();
        // A camera below the canvas moves with it: placing the canvas in
        // front of it would move both again every frame. Such a canvas keeps
        // the place its owner gives it.
        for (const Transform* t = ct; t; t = t->parent())
            if (t == rt) return;
        Vector3 pos = ct->position() + ct->forward() * d;
        Quaternion rot = ct->rotation();
        if (!(rt->position() == pos)) rt->position(pos);
        if (!(rt->rotation() == rot)) rt->rotation(rot);
    } else {
        Vector3 scale(sf, sf, sf);
        if (!(rt->localScale() == scale)) rt->localScale(scale);
        if (!(rt->localRotation() == Quaternion::identity())) rt->localRotation(Quaternion::identity());
        // In overlay mode one world unit is one pixel. The pivot is the centre, so a 1920 by 1080
        // screen puts the canvas at (960, 540, 0) and its lower left corner at the origin.
        Vector3 pos(pixels.x * 0.5f, pixels.y * 0.5f, 0.0f);
        if (!(rt->position() == pos)) rt->position(pos);
    }
}

void Canvas::ForceUpdateCanvases() { CanvasUpdateRegistry::PerformUpdate(); }

// [SECTION] update registry ----------------------------------------------------------

namespace {

// An element waiting for a rebuild. `owned` records that an owner was given, which tells an
// element queued without one from an element whose owner has since been destroyed.
struct Queued {
    ICanvasElement* element = nullptr;
    Handle<Object> owner;
    bool owned = false;
    // The owner is tested before the element is called: once the owner is gone the element pointer
    // may dangle, and IsDestroyed() must not be reached through it.
    bool Live() const { return element && (!owned || owner.get()) && !element->IsDestroyed(); }
};

// A set of pointers by open addressing with linear probing. clear() keeps
// the slots, so queueing the same number of elements each frame allocates
// nothing once warm (a node-based set allocates on every insert).
class PointerSet {
public:
    // Returns false when p is already in the set. Used slots and tombstones together fill at most
    // half the table, so the probe is sure to meet an empty slot and end.
    bool insert(const void* p) {
        if ((count_ + tombs_ + 1) * 2 > slots_.size()) Grow();
        size_t i = Home(p), tomb = kNone;
        for (;; i = (i + 1) & (slots_.size() - 1)) {
            const void* s = slots_[i];
            if (s == p) return false;
            if (s == Tomb()) {
                // The first tombstone is only remembered, since p may still sit further along the
                // chain; taking the slot at once could store p twice.
                if (tomb == kNone) tomb = i;
                continue;
            }
            if (!s) break;
        }
        if (tomb != kNone) i = tomb, --tombs_;
        slots_[i] = p;
        ++count_;
        return true;
    }
    bool erase(const void* p) {
        const size_t i = Find(p);
        if (i == kNone) return false;
        // A tombstone and not null: an empty slot would end the probe early and hide elements that
        // had been pushed past this one.
        slots_[i] = Tomb();
        --count_, ++tombs_;
        return true;
    }
    size_t count(const void* p) const { return Find(p) == kNone ? 0 : 1; }
    void clear() {
        if (count_ + tombs_ == 0) return;
        std::fill(slots_.begin(), slots_.end(), nullptr);
        count_ = tombs_ = 0;
    }

private:
    static constexpr size_t kNone = SIZE_MAX;
    // The address 1 marks an erased slot. It differs from null and cannot be the address of an
    // aligned object such as the ones stored here.
    static const void* Tomb() { return reinterpret_cast<const void*>(uintptr_t(1)); }
    size_t Home(const void* p) const {
        uint64_t h = uint64_t(reinterpret_cast<uintptr_t>(p)) * 0x9E3779B97F4A7C15ull;
        // The mask stands in for a modulo and needs the slot count to be a power of two, which
        // Grow() keeps by starting at 64 and doubling.
        return size_t(h >> 32) & (slots_.size() - 1);
    }
    size_t Find(const void* p) const {
        if (slots_.empty() || !p || p == Tomb()) return kNone;
        for (size_t i = Home(p);; i = (i + 1) & (slots_.size() - 1)) {
            if (slots_[i] == p) return i;
            if (!slots_[i]) return kNone;
        }
    }
    // Rehashes the live pointers and drops the tombstones. The first insert makes 64 slots; the
    // 33rd finds (32 + 1) * 2 = 66 above 64 and grows to 256. A table filled mainly by tombstones
    // can keep its size. The sparse result means the inserts below do not call Grow() again.
    void Grow() {
        std::vector<const void*> old;
        old.swap(slots_);
        size_t n = std::max<size_t>(64, old.size());
        while ((count_ + 1) * 2 > n / 2) n *= 2;  // at most a quarter full after growing
        slots_.assign(n, nullptr);
        count_ = tombs_ = 0;
        for (const void* p : old)
            if (p && p != Tomb()) insert(p);
    }
    std::vector<const void*> slots_;
    size_t count_ = 0, tombs_ = 0;
};

// Elements in the order they were queued, with a set beside them for quick duplicate checks. Both
// must change together.
struct Queue {
    std::vector<Queued> items;
    PointerSet members;
    bool running = false;

    bool Add(ICanvasElement* e, Object* owner, const char* what) {
        if (!e) return false;
        // Refused while this queue is being worked through, as the loops rely on its list not
        // growing. The check is per queue, so a layout rebuild may still queue a graphic rebuild,
        // which runs later in the same update.
        if (running) {
            ReportError("Trying to add {0} for {1} rebuild while we are already inside a {1} rebuild loop. This is not supported.",
                        owner ? owner->name() : std::string("an element"), what);
            return false;
        }
        if (!members.insert(e)) return false;
        items.push_back({e, Handle<Object>(owner), owner != nullptr});
        return true;
    }
    void Remove(ICanvasElement* e) {
        if (!members.erase(e)) return;
        // During a run the entry is blanked and not erased, so the graphic loop's indices and
        // references stay good; the entry then fails Live(). Clear() sweeps it out after the run.
        for (auto& q : items)
            if (q.element == e) q.element = nullptr;
        if (!running) std::erase_if(items, [](const Queued& q) { return !q.element; });
    }
    void Clear() {
        items.clear();
        members.clear();
    }
};

Queue g_layout, g_graphics;

// A transform without a parent counts 0, and so does null.
int32_t ParentCount(const Transform* t) {
    int32_t n = 0;
    for (; t && t->parent(); t = t->parent()) ++n;
    return n;
}

// Reports what f throws and carries on, so one failing element or handler does not keep the others
// from their update, nor leave `running` set.
template <class F>
void Guarded(F&& f) {
    try {
        f();
    } catch (...) {
        ReportException(std::current_exception());
    }
}

}  // namespace

std::function<void()> CanvasUpdateRegistry::beforeLayout;

bool CanvasUpdateRegistry::RegisterCanvasElementForLayoutRebuild(ICanvasElement* e, Object* owner) {
    return g_layout.Add(e, owner, "layout");
}
bool CanvasUpdateRegistry::RegisterCanvasElementForGraphicRebuild(ICanvasElement* e, Object* owner) {
    return g_graphics.Add(e, owner, "graphic");
}
void CanvasUpdateRegistry::UnRegisterCanvasElementForRebuild(ICanvasElement* e) {
    g_layout.Remove(e);
    g_graphics.Remove(e);
}
// Only sets the flags; the change watches are raised when BuildOrder() acts on them. An update
// must follow before the new order shows.
void CanvasUpdateRegistry::MarkDrawOrderDirty() noexcept {
    for (const auto& h : AllCanvases())
        if (Canvas* c = h.get()) c->orderDirty_ = true;
}
// Marks the canvas that draws `at` and, with `below`, the canvases underneath it, which a move of
// `at` carries along. MarkOrderDirty passes each mark on to the sorting canvas.
void CanvasUpdateRegistry::MarkDrawOrderDirty(const Transform* at, bool below) noexcept {
    if (!at) return;
    if (Canvas* c = Canvas::FindFor(at)) c->MarkOrderDirty();
    if (!below) return;
    for (const auto& h : AllCanvases())
        if (Canvas* c = h.get(); c && c->transform()->IsChildOf(at)) c->MarkOrderDirty();
}
bool CanvasUpdateRegistry::IsRebuildingLayout() noexcept { return g_layout.running; }
bool CanvasUpdateRegistry::IsRebuildingGraphics() noexcept { return g_graphics.running; }

void CanvasUpdateRegistry::Reset() {
    g_layout.Clear();
    g_graphics.Clear();
    g_layout.running = g_graphics.running = false;
}

// Brings the canvases up to date in a fixed sequence: roles and placement, layout, graphics, the
// pre-render event, then draw order. Each stage reads what the ones before it settled; an order
// built before layout, for example, would cull against old rects. A call from inside a rebuild is
// reported and skipped.
void CanvasUpdateRegistry::PerformUpdate() {
    if (g_layout.running || g_graphics.running) {
        ReportError("Canvas update: already running; the nested update is skipped");
        return;
    }
    // 1. Roles and root placement.
    ScratchVector<Handle<Canvas>> canvasList;
    std::vector<Handle<Canvas>>& canvases = *canvasList;
    // A copy, because the code called below may enable or disable canvases and so change the
    // shared list. Handles in the copy go empty if their canvas is destroyed.
    canvases = AllCanvases();
    for (const auto& h : canvases) {
        Canvas* c = h.get();
        if (!c || !c->isActiveAndEnabled()) continue;
        Guarded([&] {
            c->UpdateSource();
            if (!c->isRootCanvas()) return;
            // The scaler goes first, since Place() sizes the canvas from the scale factor as it
            // stands then.
            if (auto* scaler = c->sceneObject()->GetComponent<CanvasScaler>(); scaler && scaler->isActiveAndEnabled())
                scaler->Handle();
            c->Place();
        });
    }
    if (beforeLayout) Guarded(beforeLayout);

    // 2. Layout, fewest parents first.
    {
        g_layout.running = true;
        std::vector<Queued> items = g_layout.items;
        // Parents come before their children, so a child is laid out against a parent already
        // handled in the same step. The sort is stable: elements at equal depth keep the order
        // they were queued in. Dead entries count as depth 0, because their transform must not be
        // asked for.
        std::stable_sort(items.begin(), items.end(), [](const Queued& a, const Queued& b) {
            int32_t pa = a.Live() ? ParentCount(a.element->elementTransform()) : 0;
            int32_t pb = b.Live() ? ParentCount(b.element->elementTransform()) : 0;
            return pa < pb;
        });
        // The loops run over a copy, and Remove() blanks only the queue's own list. The membership
        // test is what makes an element unregistered halfway through be skipped here.
        auto alive = [&](const Queued& q) { return q.Live() && g_layout.members.count(q.element); };
        // A step runs over the whole list before the next one starts, so an element in Layout can
        // count on the others having finished Prelayout.
        for (CanvasUpdate step : {CanvasUpdate::Prelayout, CanvasUpdate::Layout, CanvasUpdate::PostLayout})
            for (const Queued& q : items)
                if (alive(q)) Guarded([&] { q.element->Rebuild(step); });
        for (const Queued& q : items)
            if (alive(q)) Guarded([&] { q.element->LayoutComplete(); });
        g_layout.running = false;
        g_layout.Clear();
    }

    // 3 and 4. Graphics (clipping is computed with the draw order below).
    {
        g_graphics.running = true;
        // Worked on in place without a copy or a sort: Add() refuses while running is set, and
        // Remove() blanks entries without moving them.
        auto& items = g_graphics.items;
        auto alive = [&](const Queued& q) { return q.Live(); };
        for (CanvasUpdate step : {CanvasUpdate::PreRender, CanvasUpdate::LatePreRender})
            for (size_t i = 0; i < items.size(); ++i)
                if (alive(items[i])) Guarded([&] { items[i].element->Rebuild(step); });
        for (size_t i = 0; i < items.size(); ++i)
            if (alive(items[i])) Guarded([&] { items[i].element->GraphicUpdateComplete(); });
        g_graphics.running = false;
        g_graphics.Clear();
    }

    // 5.
    Guarded([] { Canvas::willRenderCanvases.Invoke(); });

    // 6. Draw order of every sorting canvas.
    canvases = AllCanvases();
    // Numbers the sorting canvases from 0 in drawing order; the nested ones were given -1.
    int32_t renderOrder = 0;
    ScratchVector<Canvas*> sortingList;
    std::vector<Canvas*>& sorting = *sortingList;
    for (const auto& h : canvases) {
        Canvas* c = h.get();
        if (!c || !c->isActiveAndEnabled()) continue;
        const bool isSorting = c->sortingCanvas() == c;
        if (isSorting) sorting.push_back(c);
        else c->renderOrder_ = -1;
        // A canvas that takes up sorting again walks afresh.
        if (isSorting && !c->wasSorting_) c->orderDirty_ = true;
        c->wasSorting_ = isSorting;
    }
    // Sequence numbers differ, so this order is total (and takes no buffer, as a stable sort would).
    std::sort(sorting.begin(), sorting.end(), [](Canvas* a, Canvas* b) {
        if (a->sortingOrder() != b->sortingOrder()) return a->sortingOrder() < b->sortingOrder();
        return a->sequence_ < b->sequence_;
    });
    for (Canvas* c : sorting) {
        Handle<Canvas> h(c);
        Guarded([&] { c->BuildOrder(); });
        if (h) c->renderOrder_ = renderOrder++;
    }
}

// [SECTION] draw order ----------------------------------------------------------------

struct CanvasWalk {
    Canvas* canvas;
    const Transform* root;
    std::vector<Canvas::Entry>& out;
    std::vector<Canvas::ClipWatch>& watches;
    // Shared by the whole recursion, so a node must be done with its components before it walks
    // its children, which overwrite the list.
    ScratchVector<Component*> compsList{};  // one node's components, reused
    std::vector<Component*>& comps = *compsList;
    // The next depth to hand out. Culled graphics and clearing lines take no number.
    int32_t depth = 0;

    // What a node inherits from above. It is passed by value, so what one branch adds does not
    // leak into its siblings.
    struct State {
        float alpha = 1.0f;
        uint8_t level = 0;
        bool clipped = false;
        Rect clip;
    };

    // The upright box around a rect in the canvas's space. A rotated rect grows: a 100 by 100
    // square turned by 45 degrees gives a box about 141 wide.
    Rect CanvasRectOf(const RectTransform* rt) const {
        auto corners = GetWorldCorners(rt);
        float x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
        for (auto& p : corners) {
            Vector3 l = root->InverseTransformPoint(p);
            x0 = std::min(x0, l.x), y0 = std::min(y0, l.y), x1 = std::max(x1, l.x), y1 = std::max(y1, l.y);
        }
        return Rect::MinMaxRect(x0, y0, x1, y1);
    }

    // Rects that do not meet give one of zero size and not an inverted one: x from 0 to 10 against
    // 20 to 30 yields 20 to 20.
    static Rect Intersect(Rect a, Rect b) {
        float x0 = std::max(a.xMin(), b.xMin()), y0 = std::max(a.yMin(), b.yMin());
        float x1 = std::min(a.xMax(), b.xMax()), y1 = std::min(a.yMax(), b.yMax());
        return Rect::MinMaxRect(x0, y0, std::max(x0, x1), std::max(y0, y1));
    }

    void Walk(const Transform* t, State st, int32_t nesting) {
        SceneObject* go = t->sceneObject();
        if (!go->activeInHierarchy()) return;
        if (nesting > kMaxNesting) {
            if (!canvas->deepReported_)
                ReportError("Canvas '{0}': the hierarchy is more than {1} levels deep; the rest is not drawn",
                            canvas->name(), kMaxNesting);
            canvas->deepReported_ = true;
            return;
        }
        Graphic* graphic = nullptr;
        CanvasRenderer* lone = nullptr;
        bool hasGraphic = false;  // a disabled graphic keeps its renderer to itself
        Mask* mask = nullptr;
        RectMask2D* rectMask = nullptr;
        comps.clear();
        go->GetComponents(comps);
        if (t != root)
            for (Component* c : comps)
                if (auto* cv = dynamic_cast<Canvas*>(c)) {
                    // An enabled canvas with its own sorting has its own list and walk, so its
                    // subtree is left out here; including it would draw it twice.
                    if (cv->isActiveAndEnabled() && cv->m_OverrideSorting) return;
                    break;
                }
        for (Component* c : comps) {
            if (auto* g = dynamic_cast<CanvasGroup*>(c)) {
                if (!g->isActiveAndEnabled()) continue;
                // Alphas multiply down the tree: 0.5 under a group of 0.5 gives 0.25, or 0.5 again
                // if the inner group ignores its parents. Changing st itself lets the group reach
                // this object's own graphic as well as its children.
                st.alpha = g->ignoreParentGroups() ? g->alpha() : st.alpha * g->alpha();
            } else if (auto* gr = dynamic_cast<Graphic*>(c)) {
                hasGraphic = true;
                if (!graphic && gr->isActiveAndEnabled()) graphic = gr;
            } else if (auto* m = dynamic_cast<Mask*>(c)) {
                if (!mask && m->isActiveAndEnabled()) mask = m;
            } else if (auto* r = dynamic_cast<RectMask2D*>(c)) {
                if (!rectMask && r->isActiveAndEnabled()) rectMask = r;
            } else if (auto* cr = dynamic_cast<CanvasRenderer*>(c)) {
                if (!lone) lone = cr;
            }
        }
        bool masking = false;
        if (mask) {
            if (!graphic) {
                if (!mask->reported_)
                    ReportError("Mask '{0}': there is no graphic on its object; it masks nothing", mask->name());
                mask->reported_ = true;
            } else if (st.level >= 8) {
                if (!mask->reported_) ReportError("Mask '{0}': masks nest more than 8 deep; it masks nothing", mask->name());
                mask->reported_ = true;
            } else {
                masking = true;
            }
        }
        if (graphic) Add(graphic, st, masking, masking ? mask->m_ShowMaskGraphic : true);
        else if (lone && !hasGraphic) AddLone(lone, st);
        State child = st;
        if (masking) child.level = uint8_t(st.level + 1);
        // A rect mask clips the children only; this object's own graphic was added above with the
        // clip it inherited.
        if (rectMask) {
            Rect r = rectMask->canvasRect();
            if (auto* rt = dynamic_cast<const RectTransform*>(t)) {
                r = CanvasRectOf(rt), r = Pad(r, rectMask->m_Padding);
                watches.push_back({Handle<RectTransform>(const_cast<RectTransform*>(rt)), Handle<RectMask2D>(rectMask), r});
            }
            // Nested rect masks narrow one another, so a child shows where they overlap.
            child.clip = st.clipped ? Intersect(st.clip, r) : r;
            child.clipped = true;
        }
        for (Transform* c : t->children()) Walk(c, child, nesting + 1);
        // Put after the children, this line takes the mask's bit out again, so that later siblings
        // do not pass the stencil test of a mask they are not under. It keeps the clip and graphic
        // of the writing line to cover the same area.
        if (masking) {
            Canvas::Entry e;
            e.graphic = Handle<Graphic>(graphic);
            e.renderer = graphic->canvasRenderer();
            e.kind = Canvas::Entry::MaskClear;
            e.level = child.level;
            e.clipped = st.clipped;
            e.clip = st.clip;
            e.alpha = st.alpha;
            out.push_back(e);
        }
    }

    // Positive padding moves the edges inwards: x left, y bottom, z right, w top. An x range of 0
    // to 100 with x = 10 and z = 20 becomes 10 to 80; padding wider than the rect leaves zero
    // width.
    static Rect Pad(Rect r, Vector4 p) {
        return Rect::MinMaxRect(r.xMin() + p.x, r.yMin() + p.y, std::max(r.xMin() + p.x, r.xMax() - p.z),
                                std::max(r.yMin() + p.y, r.yMax() - p.w));
    }

    // A canvas renderer without a graphic draws what it was given, inside
    // the masks and clipping above it, with its own colour and alpha.
    void AddLone(CanvasRenderer* cr, const State& st) {
        cr->transform()->TieChangeWatch(canvas->changes_.id());
        cr->watch_ = canvas->changes_.id();
        cr->depth_ = depth++;
        cr->inheritedAlpha_ = st.alpha;
        if (st.clipped) cr->EnableRectClipping(st.clip);
        else cr->DisableRectClipping();
        Canvas::Entry e;
        e.lone = Handle<CanvasRenderer>(cr);
        e.renderer = cr;
        e.level = st.level;
        e.clipped = st.clipped;
        e.clip = st.clip;
        e.alpha = st.alpha;
        out.push_back(e);
    }

    void Add(Graphic* g, const State& st, bool masking, bool showColor) {
        CanvasRenderer* cr = g->canvasRenderer();
        // A change of its placement, rect or mesh moves the canvas's watch on.
        g->transform()->TieChangeWatch(canvas->changes_.id());
        cr->watch_ = canvas->changes_.id();
        // A graphic whose updated_ is not set gets no line and no depth. The watch was tied above
        // this test, so a later change to it is still noticed.
        if (!g->updated_) {
            cr->depth_ = -1;
            return;
        }
        bool cull = false;
        if (st.clipped) {
            auto* rt = g->rectTransform();
            Rect r = rt ? CanvasRectOf(rt) : Rect();
            // Recorded before the cull test decides, so a graphic that is culled now brings a new
            // build when it moves back into the clip.
            if (rt) watches.push_back({Handle<RectTransform>(rt), {}, r});
            // A graphic that merely touches the clip's edge is culled, as the comparisons are
            // strict. A rect with a NaN fails them too and is culled.
            cull = !(r.xMax() > st.clip.xMin() && r.xMin() < st.clip.xMax() && r.yMax() > st.clip.yMin() &&
                     r.yMin() < st.clip.yMax());
        }
        if (auto* mg = dynamic_cast<MaskableGraphic*>(g)) {
            // A graphic that opts out of masking is not culled by the clip, and further down it
            // also gets no clip rect.
            if (!mg->m_Maskable) cull = false;
            // Called on a change only, so Cull() does not run again for a graphic whose state
            // stays the same.
            if (mg->isCulled() != cull) mg->Cull(cull);
        } else {
            cr->cull(cull);
        }
        if (cull) {
            cr->depth_ = -1;
            return;
        }
        cr->depth_ = depth++;
        cr->inheritedAlpha_ = st.alpha;
        if (st.clipped && (!dynamic_cast<MaskableGraphic*>(g) || static_cast<MaskableGraphic*>(g)->m_Maskable))
            cr->EnableRectClipping(st.clip);
        else
            cr->DisableRectClipping();
        Canvas::Entry e;
        e.graphic = Handle<Graphic>(g);
        e.renderer = cr;
        e.kind = masking ? Canvas::Entry::MaskWrite : Canvas::Entry::Draw;
        e.showColor = showColor;
        bool maskable = !dynamic_cast<MaskableGraphic*>(g) || static_cast<MaskableGraphic*>(g)->m_Maskable;
        // A mask writes one level deeper than it sits, matching the level its children get. Under
        // two masks a plain graphic gets 2, a mask 3, and a graphic that is not maskable 0, which
        // turns the stencil off.
        e.level = masking ? uint8_t(st.level + 1) : (maskable ? st.level : 0);
        e.clipped = st.clipped && maskable;
        e.clip = st.clip;
        e.alpha = st.alpha;
        out.push_back(e);
    }
};

// Rebuilds the draw list when it is marked dirty or when a clipping rect moved, and otherwise
// keeps the last one. Moving a clipped graphic raises no order mark, so ClipMoved() has to be
// asked each time.
void Canvas::BuildOrder() {
    if (!order_) order_ = std::make_unique<std::vector<Entry>>();
    if (!watches_) watches_ = std::make_unique<std::vector<ClipWatch>>();
    if (!orderDirty_ && !ClipMoved()) return;
    orderDirty_ = false;
    ++orderBuilds_;
    ChangeWatch::Raise(changes_.id());  // the geometry follows the new order
    order_->clear();
    watches_->clear();
    // Graphics registered here or below that the walk does not reach keep no depth.
    for (const auto& h : graphics_)
        if (Graphic* g = h.get())
            if (CanvasRenderer* cr = g->renderer_.get()) cr->depth_ = -1;
    transform()->TieChangeWatch(changes_.id());
    CanvasWalk w{this, transform(), *order_, *watches_};
    CanvasWalk::State st;
    // The walk starts at this canvas, so the groups above a nested sorting canvas are fetched
    // here. Masks and clips above are not carried over: the state starts at level 0 and unclipped.
    st.alpha = transform()->parent() ? CanvasGroup::GetInheritedAlpha(transform()->parent()) : 1.0f;
    w.Walk(transform(), st, 0);
}

bool Canvas::ClipMoved() const {
    if (!watches_ || watches_->empty()) return false;
    // CanvasWalk needs lists to refer to; only its rect calculation is used here, so they stay
    // empty.
    std::vector<Canvas::Entry> none;
    std::vector<Canvas::ClipWatch> noWatches;
    const CanvasWalk w{const_cast<Canvas*>(this), transform(), none, noWatches};
    for (const ClipWatch& cw : *watches_) {
        const RectTransform* rt = cw.rect.get();
        if (!rt) return true;
        Rect r = w.CanvasRectOf(rt);
        // A mask's stored rect includes its padding, so it is padded again before the comparison.
        // This also catches a padding change on a mask that has not moved.
        if (cw.mask) {
            const RectMask2D* m = cw.mask.get();
            if (!m) return true;
            r = CanvasWalk::Pad(r, m->m_Padding);
        }
        if (!(r == cw.at)) return true;
    }
    return false;
}

// [SECTION] drawing --------------------------------------------------------------------

namespace {

// Each nested mask owns one stencil bit. At level 3, `all` is 7 and `own` is 4: the mask writes 4
// where bits 1 and 2 are set, its children draw where all three are set, and the clearing line
// zeroes 4 there. Level 0 leaves the stencil off.
DrawStencil StencilFor(uint8_t kind, uint8_t level, bool showColor) {
    DrawStencil s;
    if (level == 0) return s;
    s.enabled = true;
    const uint8_t all = uint8_t((1u << level) - 1u);
    const uint8_t own = uint8_t(1u << (level - 1));
    s.reference = all;
    s.compare = DrawStencil::Compare::Equal;
    if (kind == 0) {  // drawn inside the masks
        s.readMask = all;
        s.writeMask = 0;
        s.pass = DrawStencil::Op::Keep;
    } else if (kind == 1) {  // a mask sets its bit where the masks above are set
        // The mask's own bit is left out of the test because it is not set yet. For a first level
        // mask the read mask becomes 0, so the test passes everywhere.
        s.readMask = uint8_t(all & ~own);
        s.writeMask = own;
        s.pass = DrawStencil::Op::Replace;
        s.colorMaskOff = !showColor;
    } else {  // and clears it after its children
        s.readMask = all;
        s.writeMask = own;
        s.pass = DrawStencil::Op::Zero;
        s.colorMaskOff = true;
    }
    return s;
}

// Whether four target points are the corners of a rectangle with sides
// along the target's axes (then a pixel clip rectangle cuts exactly).
bool AxisAligned(const Vector2 (&p)[4], Rect& bounds) {
    float x0 = p[0].x, y0 = p[0].y, x1 = x0, y1 = y0;
    for (const Vector2& q : p)
        x0 = std::min(x0, q.x), y0 = std::min(y0, q.y), x1 = std::max(x1, q.x), y1 = std::max(y1, q.y);
    bounds = Rect::MinMaxRect(x0, y0, x1, y1);
    constexpr float kSlack = 0.01f;  // pixels
    for (const Vector2& q : p) {
        const bool onX = std::fabs(q.x - x0) <= kSlack || std::fabs(q.x - x1) <= kSlack;
        const bool onY = std::fabs(q.y - y0) <= kSlack || std::fabs(q.y - y1) <= kSlack;
        if (!onX || !onY) return false;
    }
    return true;
}

struct PlaneVertex {
    Vector3 position;  // canvas space
    Vector2 uv;
    Color color;
};

PlaneVertex Lerp(const PlaneVertex& a, const PlaneVertex& b, float t) {
    return {a.position + (b.position - a.position) * t, a.uv + (b.uv - a.uv) * t,
            Color(a.color.r + (b.color.r - a.color.r) * t, a.color.g + (b.color.g - a.color.g) * t,
                  a.color.b + (b.color.b - a.color.b) * t, a.color.a + (b.color.a - a.color.a) * t)};
}

// Cuts the polygon `poly` to the side of one edge where inside(v) >= 0
// (inside is affine in the position, so the cut point interpolates exactly).
template <class Inside>
void CutPolygon(std::vector<PlaneVertex>& poly, std::vector<PlaneVertex>& scratch, Inside inside) {
    scratch.clear();
    for (size_t i = 0; i < poly.size(); ++i) {
        const PlaneVertex& a = poly[i];
        const PlaneVertex& b = poly[(i + 1) % poly.size()];
        const float da = inside(a.position), db = inside(b.position);
        if (da >= 0) scratch.push_back(a);
        if ((da >= 0) != (db >= 0)) scratch.push_back(Lerp(a, b, da / (da - db)));
    }
    poly.swap(scratch);
}

}  // namespace

// The last batch of a sorting canvas with what it was worked out for, so that an unchanged canvas
// hands the same batch out again.
struct Canvas::Collected {
    // Shared with the collector it is given to. A use count above 1 means someone else still holds
    // it, and it must not be changed in place.
    std::shared_ptr<DrawBatch> batch;
    uint64_t version = 0;           // of the change watch, when collected
    // Items and lines do not match one to one, as lines that draw nothing get no item. Patch() and
    // StillLive() find their way back through this.
    std::vector<uint32_t> entryOf;  // each batch item's line in the draw list
    // What the batch was worked out for.
    int32_t layerID = 0, order = 0;
    uint64_t sequence = 0;
    uint64_t destroyed = 0;  // DestroyedObjectCount() then
    // Rect clips in target pixels depend on the projecting camera.
    bool dependsOnCamera = false;
    int32_t cameraId = 0;  // 0: none (world is pixels)
    Matrix4x4 viewProjection;
    Rect pixelRect;
    // Scratch, kept for its capacity.
    std::vector<Vector3> pos;
    std::vector<Vector2> uvs;
    std::vector<Color> cols;
    std::vector<uint32_t> idx, valid;
    std::vector<PlaneVertex> poly, scratch;

    // Clip rects in pixels hold for one projection only, so camera, matrix and pixel rect must all
    // match. Without a projector the match is id 0.
    bool SameProjector(const Camera* projector) const {
        if (!projector) return cameraId == 0;
        return cameraId == projector->GetInstanceID() &&
               viewProjection == projector->viewProjectionMatrix() && pixelRect == projector->pixelRect();
    }
    void KeepProjector(const Camera* projector) {
        cameraId = projector ? projector->GetInstanceID() : 0;
        if (projector) viewProjection = projector->viewProjectionMatrix(), pixelRect = projector->pixelRect();
    }
};

// Hands this canvas's batch to the pass, doing as little work as the changes allow: reuse it,
// patch single items, or collect afresh. A null camera asks for overlay drawing; a camera gets
// screen space canvases assigned to it and world space canvases whose layer is in its culling
// mask.
void Canvas::CollectDraws(const Camera* camera, DrawCollector& out) {
    if (!order_ || order_->empty()) return;
    RenderMode mode = renderMode();
    Camera* own = worldCamera();
    const Camera* projector = nullptr;  // turns world points into target pixels; null: world is pixels
    if (!camera) {
        if (!(mode == RenderMode::ScreenSpaceOverlay || (mode == RenderMode::ScreenSpaceCamera && !own))) return;
    } else if (mode == RenderMode::ScreenSpaceCamera) {
        if (camera != own) return;
        projector = camera;
    } else if (mode == RenderMode::WorldSpace) {
        if (!(camera->cullingMask() & (1 << (sceneObject()->layer() & 31)))) return;
        projector = camera;
    } else {
        return;
    }
    if (!collected_) collected_ = std::make_unique<Collected>();
    Collected& c = *collected_;
    const int32_t layerID = sortingLayerID(), order = sortingOrder();
    bool kept = c.batch && c.version == changes_.version() && c.layerID == layerID && c.order == order &&
                c.sequence == sequence_;
    if (kept && c.dependsOnCamera) kept = c.SameProjector(projector);
    // Destroying an object need not raise the watch, so a changed count leads to a closer look at
    // the lines before the batch is reused.
    if (kept && c.destroyed != DestroyedObjectCount()) kept = StillLive(c);
    if (!kept) {
        const uint64_t version = changes_.version();  // a change while collecting shows next time
        // Changes that were all canvas renderers' own (a colour, a mesh of
        // the same size) rework their items only.
        bool complete = false;
        const std::span<const uint32_t> noted = changes_.notes(complete);
        // Patching needs an unshared batch and a note for every raise since the collection. From
        // version 10 to 13 with three notes the items can be patched; with two notes, one change
        // was of another sort and the whole batch is collected again.
        const bool patchable =
            c.batch && c.batch.use_count() == 1 && complete && version - c.version == noted.size() &&
            c.layerID == layerID && c.order == order && c.sequence == sequence_ &&
            (!c.dependsOnCamera || c.SameProjector(projector)) && c.destroyed == DestroyedObjectCount();
        // A patch may fail after changing some items. That does no harm, because Collect() starts
        // by clearing or replacing the batch.
        if (!patchable || !Patch(noted, projector, c)) Collect(projector, layerID, order, c);
        changes_.ClearNotes();
        c.version = version;
    }
    out.AddBatch(c.batch);
}

// Looks past the destroyed count to what the batch uses: the lines' owners, materials and textures
// must still be the ones stored. On success the new count is kept, so the check is not repeated
// until something else is destroyed.
bool Canvas::StillLive(Collected& c) const {
    const std::vector<DrawItem>& items = c.batch->items;
    for (size_t i = 0; i < items.size(); ++i) {
        const Entry& e = (*order_)[c.entryOf[i]];
        if (!e.Live()) return false;
        const Material* m = e.renderer->GetMaterial(0);
        if (!m) m = Graphic::defaultGraphicMaterial();
        if (m != items[i].material || e.renderer->texture() != items[i].mainTexture ||
            e.renderer->alphaTexture() != items[i].alphaTexture)
            return false;
    }
    c.destroyed = DestroyedObjectCount();
    return true;
}

// One line's item and its vertices (into c's scratch); false when it draws nothing.
bool Canvas::Shape(const Entry& e, uint32_t n, const Camera* projector, Collected& c, DrawItem& item) const {
    const Component* g = e.Owner();
    const CanvasRenderer& cr = *e.renderer;
    if (cr.cull_ || cr.vertices_.empty() || cr.indices_.empty()) return false;
    const Transform* root = transform();
    std::vector<Vector3>& pos = c.pos;
    std::vector<Vector2>& uvs = c.uvs;
    std::vector<Color>& cols = c.cols;
    std::vector<uint32_t>& idx = c.idx;
    item = DrawItem();
    item.material = cr.GetMaterial(0);
    if (!item.material) item.material = Graphic::defaultGraphicMaterial();
    item.mainTexture = cr.texture();
    item.alphaTexture = cr.alphaTexture();
    item.localToWorld = g->transform()->localToWorldMatrix();
    item.sortingLayerID = c.layerID;
    item.sortingOrder = c.order;
    item.queue = 3000;
    item.sortPosition = root->position();
    item.ownerId = g->sceneObject()->GetInstanceID();
    item.registration = (sequence_ << 24) + n;
    item.stencil = StencilFor(uint8_t(e.kind), e.level, e.showColor);
    item.alphaClip = e.kind != Entry::Draw;
    // A rect clip whose corners land on the target as an upright
    // rectangle cuts by pixels; under a rotated or perspective canvas the
    // triangles are cut against the clip's edges in the canvas plane, so
    // what is drawn is what the mask lets through to hits.
    bool cutInPlane = false;
    if (e.clipped) {
        // Set even when the triangles end up cut in the plane, since the choice between the two
        // ways is itself made from projected corners.
        c.dependsOnCamera = true;
        const Rect& r = e.clip;
        auto onTarget = [&](float x, float y) {
            return RectTransformUtility::WorldToScreenPoint(projector, root->TransformPoint({x, y, 0}));
        };
        const Vector2 corners[4] = {onTarget(r.xMin(), r.yMin()), onTarget(r.xMax(), r.yMin()),
                                    onTarget(r.xMax(), r.yMax()), onTarget(r.xMin(), r.yMax())};
        Rect bounds;
        if (AxisAligned(corners, bounds))
            item.clipRect = bounds;
        else
            cutInPlane = true;
    }
    const Color tint = cr.color_;
    // The renderer's alpha times that of the groups above: 0.5 and 0.5 leave 0.25, which shade()
    // multiplies into the vertex and tint alpha.
    const float alpha = cr.alpha_ * e.alpha;
    pos.clear(), uvs.clear(), cols.clear(), idx.clear();
    auto shade = [&](const UIVertex& v) {
        Color k(v.color);
        return Color(k.r * tint.r, k.g * tint.g, k.b * tint.b, k.a * tint.a * alpha);
    };
    const uint32_t count = uint32_t(cr.vertices_.size());
    if (!cutInPlane) {
        for (const UIVertex& v : cr.vertices_) {
            pos.push_back(v.position);
            uvs.push_back(v.uv0);
            cols.push_back(shade(v));
        }
        for (int32_t i : cr.indices_)
            if (i >= 0 && uint32_t(i) < count) idx.push_back(uint32_t(i));
        // Drops a trailing incomplete triangle: 8 usable indices become 6.
        idx.resize(idx.size() - idx.size() % 3);
    } else {
        // Positions in canvas space, drawn with the canvas's own transform.
        const Matrix4x4 toCanvas = root->worldToLocalMatrix() * item.localToWorld;
        item.localToWorld = root->localToWorldMatrix();
        const Rect& r = e.clip;
        std::vector<PlaneVertex>& poly = c.poly;
        std::vector<PlaneVertex>& scratch = c.scratch;
        std::vector<uint32_t>& valid = c.valid;
        valid.clear();
        for (int32_t i : cr.indices_)
            if (i >= 0 && uint32_t(i) < count) valid.push_back(uint32_t(i));
        for (size_t t = 0; t + 3 <= valid.size(); t += 3) {
            poly.clear();
            for (size_t k = 0; k < 3; ++k) {
                const UIVertex& v = cr.vertices_[valid[t + k]];
                poly.push_back({toCanvas.MultiplyPoint3x4(v.position), v.uv0, shade(v)});
            }
            // Cuts against left, right, bottom and top in turn, each on what the last one left.
            // Fewer than three corners means nothing of the triangle remains, so the later cuts
            // are skipped.
            CutPolygon(poly, scratch, [&](Vector3 p) { return p.x - r.xMin(); });
            if (poly.size() >= 3) CutPolygon(poly, scratch, [&](Vector3 p) { return r.xMax() - p.x; });
            if (poly.size() >= 3) CutPolygon(poly, scratch, [&](Vector3 p) { return p.y - r.yMin(); });
            if (poly.size() >= 3) CutPolygon(poly, scratch, [&](Vector3 p) { return r.yMax() - p.y; });
            if (poly.size() < 3) continue;
            const uint32_t first = uint32_t(pos.size());
            for (const PlaneVertex& v : poly) {
                pos.push_back(v.position);
                uvs.push_back(v.uv);
                cols.push_back(v.color);
            }
            // The cut polygon is convex, so a fan from its first corner fills it: five corners
            // give (0, 1, 2), (0, 2, 3) and (0, 3, 4).
            for (uint32_t k = 1; k + 1 < uint32_t(poly.size()); ++k)
                idx.insert(idx.end(), {first, first + k, first + k + 1});
        }
    }
    return !idx.empty();
}

// Works the noted batch items out again in place; false when one no longer
// fits its place (another count of vertices or indices, or drawn no more).
bool Canvas::Patch(std::span<const uint32_t> items, const Camera* projector, Collected& c) {
    DrawBatch& batch = *c.batch;
    for (uint32_t i : items) {
        if (i >= c.entryOf.size()) return false;
        const Entry& e = (*order_)[c.entryOf[i]];
        if (!e.Live()) return false;
        DrawItem item;
        // Lines are numbered from 1 in Collect() while entryOf counts from 0, hence the + 1;
        // without it the item's registration would change.
        if (!Shape(e, c.entryOf[i] + 1, projector, c, item)) return false;
        DrawItem& kept = batch.items[i];
        // The items lie end to end in shared arrays, so a different count would run into the
        // neighbour's data or leave stale data behind.
        if (c.pos.size() != kept.vertexCount || c.idx.size() != kept.indexCount) return false;
        item.firstVertex = kept.firstVertex, item.vertexCount = kept.vertexCount;
        item.firstIndex = kept.firstIndex, item.indexCount = kept.indexCount;
        kept = item;
        std::copy(c.pos.begin(), c.pos.end(), batch.positions.begin() + kept.firstVertex);
        std::copy(c.uvs.begin(), c.uvs.end(), batch.uvs.begin() + kept.firstVertex);
        std::copy(c.cols.begin(), c.cols.end(), batch.colors.begin() + kept.firstVertex);
        std::copy(c.idx.begin(), c.idx.end(), batch.indices.begin() + kept.firstIndex);
    }
    return true;
}

// Builds the batch from the whole draw list and records what it was built for, so that
// CollectDraws can tell later whether it still holds.
void Canvas::Collect(const Camera* projector, int32_t layerID, int32_t order, Collected& c) {
    // The pass may still hold the last batch (a camera drawing inside another's messages).
    if (!c.batch || c.batch.use_count() > 1) c.batch = std::make_shared<DrawBatch>();
    DrawBatch& out = *c.batch;
    out.Clear();
    ++geometryBuilds_;
    c.entryOf.clear();
    c.layerID = layerID, c.order = order, c.sequence = sequence_;
    c.destroyed = DestroyedObjectCount();
    c.dependsOnCamera = false;
    // Kept from the start, though it is compared only if Shape() finds a clipped line and sets
    // dependsOnCamera.
    c.KeepProjector(projector);
    const uint32_t watch = changes_.id();
    const Transform* root = transform();
    const_cast<Transform*>(root)->TieChangeWatch(watch);
    uint32_t n = 0;
    for (const Entry& e : *order_) {
        // Counted before the skips below, so a number stays tied to its place in the draw list
        // whether or not earlier lines draw.
        ++n;
        if (!e.Live()) continue;
        Component* g = e.Owner();
        // What changes this line's geometry raises the watch from now on.
        g->transform()->TieChangeWatch(watch);
        e.renderer->watch_ = watch;
        // Marks the renderer as having no batch item until its line turns out to draw something;
        // the index left from an earlier batch would point at the wrong item.
        e.renderer->item_ = UINT32_MAX;
        DrawItem item;
        if (!Shape(e, n, projector, c, item)) continue;
        e.renderer->item_ = uint32_t(out.items.size());
        out.AddTriangles(item, c.pos, c.uvs, c.cols, c.idx);
        c.entryOf.push_back(n - 1);
    }
}

}  // namespace engine
