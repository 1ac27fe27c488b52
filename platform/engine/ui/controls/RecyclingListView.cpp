/*
 * Shows a long list through a few item views, bound only to the indices that touch the viewport.
 * ResetItems, Refresh and the polling in LateUpdate all lead to UpdateViews, which works out the
 * index range, moves holders between shown_ and free_, and binds the ones that are new to their
 * index. holders_ owns the holders while the other lists carry raw pointers to them, and between
 * updates shown_[i] stands for item first_ + i. Nothing is laid out before Init has run, but a
 * count set earlier is kept for it.
 */
#include "engine/ui/controls/RecyclingListView.h"

#include <cmath>
#include <exception>

#include "engine/content/EngineTypes.h"
#include "engine/content/Template.h"
#include "engine/log/Report.h"
#include "engine/objects/SceneObject.h"
#include "engine/ui/controls/ScrollRect.h"
#include "runtime/Builder.h"
#include "runtime/Registry.h"

namespace engine {

namespace {
constexpr Vector2 kTopLeft{0.0f, 1.0f};
constexpr int kMaxPasses = 4;

// With both anchors and the pivot on one corner, anchoredPosition is simply the offset from the
// parent's top-left corner, and a change of size leaves that corner in place. Item placement and
// Offset rely on this.
void HangFromTopLeft(RectTransform* rt) {
    rt->anchorMin = kTopLeft;
    rt->anchorMax = kTopLeft;
    rt->pivot = kTopLeft;
}
// Call it only from inside a catch block; elsewhere std::current_exception() is null.
void Caught(const char* where) {
    ReportError("{0} threw", where);
    ReportException(std::current_exception());
}
}  // namespace

bool ItemViewsHolder::Init(RectTransform* prefab, RectTransform* parent, int32_t itemIndex,
                           bool activateRootGameObject, bool callCollectViews) {
    ItemIndex = itemIndex;
    if (!prefab || !IsAlive(prefab)) {
        ReportError("ItemViewsHolder: the item template is missing");
        return false;
    }
    auto* copy = Instantiate<RectTransform>(prefab, parent, false);
    if (!copy) {
        ReportError("ItemViewsHolder: the item template '{0}' could not be copied", prefab->name());
        return false;
    }
    root = Handle<RectTransform>(copy);
    if (activateRootGameObject) copy->sceneObject()->SetActive(true);
    // Has to follow the assignment of root, since CollectViews looks for its views there.
    if (callCollectViews) CollectViews();
    return true;
}

void RecyclingAdapterBase::Init() {
    if (inited_) return;
    // Set ahead of the work because UpdateViews returns at once while it is false. It also stays
    // set when the parameters are unusable, so that error is reported by the first call only.
    inited_ = true;
    RecyclingParams* p = BaseParameters();
    if (!p || !p->content) {
        ReportError("RecyclingAdapter '{0}': the parameters name no content", name());
        return;
    }
    HangFromTopLeft(p->content.get());
    p->content->anchoredPosition = Vector2{};
    UpdateViews(true);
}

RectTransform* RecyclingAdapterBase::View() const {
    if (auto* sr = GetComponent<ScrollRect>()) return sr->viewRect();
    return dynamic_cast<RectTransform*>(transform());
}

float RecyclingAdapterBase::ItemSize() const {
    RecyclingParams* p = BaseParameters();
    RectTransform* prefab = p ? p->itemPrefab.get() : nullptr;
    if (!prefab) return 0.0f;
    const Vector2 s = prefab->rect().size();
    const float v = p->horizontal ? s.x : s.y;
    return std::isfinite(v) ? std::max(0.0f, v) : 0.0f;
}

float RecyclingAdapterBase::ItemStart(int32_t index) const {
    RecyclingParams* p = BaseParameters();
    const float spacing = p && std::isfinite(p->spacing) ? std::max(0.0f, p->spacing) : 0.0f;
    // Items of size 30 with spacing 5 start at 0, 35, 70 and so on, so item 3 starts at 105.
    return float(index) * (ItemSize() + spacing);
}

float RecyclingAdapterBase::Offset() const {
    RecyclingParams* p = BaseParameters();
    RectTransform* content = p ? p->content.get() : nullptr;
    if (!content) return 0.0f;
    const Vector2 a = content->anchoredPosition();
    // Scrolling forward moves the content left or up, which is negative x or positive y; both
    // become a positive distance here. Content pulled back past its start counts as 0.
    const float s = p->horizontal ? -a.x : a.y;
    return std::isfinite(s) ? std::max(0.0f, s) : 0.0f;
}

void RecyclingAdapterBase::ResetItems(int32_t count, bool keepVelocity) {
    count_ = std::max(0, count);
    auto* sr = GetComponent<ScrollRect>();
    // Read before the content is moved and items are bound, so neither can change the value put
    // back at the end.
    const Vector2 velocity = sr ? sr->velocity() : Vector2{};
    // Fewer items than the view had passed: the content comes back so that
    // its end meets the viewport's (or its start, when it fits).
    RecyclingParams* p = BaseParameters();
    if (RectTransform* content = p ? p->content.get() : nullptr) {
        RectTransform* view = View();
        const float viewLength =
            view ? (p->horizontal ? view->rect().size().x : view->rect().size().y) : 0.0f;
        // The last item carries no spacing after it: ten items of 30 with spacing 5 make 315 + 30
        // = 345. In a view of 100 the furthest offset is then 245.
        const float length = count_ == 0 ? 0.0f : ItemStart(count_ - 1) + ItemSize();
        const float most = std::max(0.0f, length - std::max(0.0f, viewLength));
        if (Offset() > most)
            content->anchoredPosition = p->horizontal ? Vector2{-most, 0.0f} : Vector2{0.0f, most};
    }
    if (inited_) UpdateViews(true);
    if (sr) {
        if (keepVelocity)
            sr->velocity(velocity);
        else
            sr->StopMovement();
    }
}

// Reuses a waiting holder before making a new one. Waiting holders whose root is gone are dropped
// from free_ on the way, though holders_ still owns them. Returns null when the program's creation
// code throws or gives nothing.
ItemViewsHolder* RecyclingAdapterBase::Take(int32_t index) {
    while (!free_.empty()) {
        ItemViewsHolder* h = free_.back();
        free_.pop_back();
        if (h->root) return h;
    }
    std::unique_ptr<ItemViewsHolder> made;
    try {
        made = NewHolder(index);
    } catch (...) {
        Caught("RecyclingAdapter: CreateViewsHolder");
    }
    if (!made) return nullptr;
    if (RectTransform* rt = made->root.get()) HangFromTopLeft(rt);
    holders_.push_back(std::move(made));
    return holders_.back().get();
}

std::vector<ItemViewsHolder*> RecyclingAdapterBase::ShownHolders() const {
    return shown_;
}

void RecyclingAdapterBase::UpdateViews(bool rebind) {
    RecyclingParams* p = BaseParameters();
    if (!inited_ || !p || !p->content) return;
    // Binding runs program code that can come back here, for instance through ResetItems. The
    // nested call must not touch the lists the outer one is walking, so it only notes a wanted
    // rebind and returns.
    if (updating_) {
        again_ = again_ || rebind;
        return;
    }
    updating_ = true;
    for (int pass = 0; pass < kMaxPasses; ++pass) {
        again_ = false;
        RectTransform* content = p->content.get();
        if (!content) break;
        const bool h = p->horizontal;
        const float step = ItemSize() + (std::isfinite(p->spacing) ? std::max(0.0f, p->spacing) : 0.0f);
        const float length = count_ == 0 ? 0.0f : ItemStart(count_ - 1) + ItemSize();
        Vector2 size = content->sizeDelta();
        (h ? size.x : size.y) = length;
        content->sizeDelta = size;
        RectTransform* view = View();
        const float viewLength = view ? (h ? view->rect().size().x : view->rect().size().y) : 0.0f;
        const float s = Offset();
        // This pair is an empty range: no index lies within it, so with a count of 0 the shown
        // holders all go to free_.
        int32_t newFirst = -1, newLast = -2;
        if (count_ > 0) {
            // With no size and no spacing the items would all start at the same place and the
            // division below would be by zero, so only item 0 is shown.
            if (step <= 0.0f) {
                newFirst = newLast = 0;
            } else {
                // With a step of 35, an offset of 80 and a view of 100, the range is floor(80 /
                // 35) = 2 to floor(180 / 35) = 5. Clamping happens in double, before the cast, so
                // a huge quotient cannot overflow int32_t.
                newFirst = int32_t(std::clamp(std::floor(double(s) / step), 0.0, double(count_ - 1)));
                newLast = int32_t(std::clamp(std::floor((double(s) + std::max(0.0f, viewLength)) / step), 0.0,
                                             double(count_ - 1)));
            }
        }
        const size_t want = newFirst < 0 ? 0 : size_t(newLast - newFirst + 1);
        next_.assign(want, nullptr);
        for (size_t i = 0; i < shown_.size(); ++i) {
            ItemViewsHolder* hd = shown_[i];
            const int32_t index = first_ + int32_t(i);
            // A holder whose item is still in range keeps its index, and so its place and its
            // data. A rebind sends them all through free_ instead, which makes the loop below bind
            // each one afresh.
            if (!rebind && hd->root && index >= newFirst && index <= newLast)
                next_[size_t(index - newFirst)] = hd;
            else
                free_.push_back(hd);
        }
        shown_.swap(next_);
        first_ = newFirst;
        for (size_t i = 0; i < want; ++i) {
            if (shown_[i]) continue;
            const int32_t index = newFirst + int32_t(i);
            ItemViewsHolder* hd = Take(index);
            if (!hd) break;
            shown_[i] = hd;
            hd->ItemIndex = index;
            if (RectTransform* rt = hd->root.get()) {
                const float at = ItemStart(index);
                // Vertical items go to negative y because y points up from the content's top edge.
                rt->anchoredPosition = h ? Vector2{at, 0.0f} : Vector2{0.0f, -at};
                if (!rt->sceneObject()->activeSelf()) rt->sceneObject()->SetActive(true);
            }
            ++binds_;
            try {
                // An exception from the program's binding code is reported and the holder stays
                // shown, so one bad item does not stop the rest.
                BindHolder(hd);
            } catch (...) {
                Caught("RecyclingAdapter: UpdateViewsHolder");
            }
            if (again_) break;
        }
        std::erase(shown_, nullptr);
        if (shown_.size() != want) {
            // A holder could not be made: nothing shown rather than a gap.
            for (ItemViewsHolder* hd : shown_) free_.push_back(hd);
            shown_.clear();
            first_ = -1;
            break;
        }
        if (!again_) break;
        rebind = true;
        if (pass + 1 == kMaxPasses)
            ReportError("RecyclingAdapter '{0}': the items kept changing while bound; left after {1} passes",
                        name(), kMaxPasses);
    }
    // Left until the end so that a holder released and taken again in the same update is not
    // switched off and on.
    for (ItemViewsHolder* hd : free_)
        if (RectTransform* rt = hd->root.get())
            if (rt->sceneObject()->activeSelf()) rt->sceneObject()->SetActive(false);
    // Measured after the update, so LateUpdate compares against the state these views were built
    // for.
    lastOffset_ = Offset();
    if (RectTransform* view = View()) lastView_ = view->rect().size();
    updating_ = false;
}

void RecyclingAdapterBase::LateUpdate() {
    if (!inited_) return;
    RectTransform* view = View();
    const Vector2 size = view ? view->rect().size() : Vector2{};
    // Scrolling is noticed by comparing offset and view size once per frame. Passing false keeps
    // the items that stay visible from being bound again.
    if (Offset() != lastOffset_ || size.x != lastView_.x || size.y != lastView_.y) UpdateViews(false);
}

void RecyclingAdapterBase::OnDestroy() {
    // Runs first, while the holders still exist for the derived class to look at. The lists of raw
    // pointers are then emptied before holders_ frees what they point to.
    DroppingHolders();
    shown_.clear();
    free_.clear();
    next_.clear();
    holders_.clear();
}

DURU_REGISTER_TYPES(RegisterRecyclingListTypes) {
    rt::Class<RecyclingParams>(m, "OrrinEngine.UI.RecyclingParams")
        .Serializable()
        .Field("itemPrefab", &RecyclingParams::itemPrefab)
        .Field("content", &RecyclingParams::content)
        .Field("horizontal", &RecyclingParams::horizontal)
        .Field("spacing", &RecyclingParams::spacing);
    // Program code creates and binds holders through the C++ overrides; only the refresh and the
    // item count are registered here.
    ComponentClass<RecyclingAdapterBase>(m, "OrrinEngine.UI.RecyclingAdapter")
        .Base<Behaviour>()
        .Method(
            "Refresh", +[](RecyclingAdapterBase& a) { a.Refresh(); })
        .Method(
            "ResetItems", +[](RecyclingAdapterBase& a, int32_t n, bool keep) { a.ResetItems(n, keep); })
        .Method(
            "GetItemsCount", +[](RecyclingAdapterBase& a) { return a.GetItemsCount(); });
}

}  // namespace engine
