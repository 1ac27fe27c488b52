/*
 * Lays out a scrolling list by arithmetic and keeps components just for the lines in view. Init
 * checks the setup once and makes the first update; after that LateUpdate compares scroll offset,
 * viewport size, item count and data version with what the last update recorded, and calls
 * UpdateView on a difference. UpdateView turns the offset into a range of data indices, keeps the
 * components still in that range, pools the others and binds pooled or new ones to the gaps.
 * Comparing dataVersion_ with boundVersion_ is how a data change is noticed, even one made by a
 * binding or during an animation.
 */
#include "engine/ui/controls/VirtualListView.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "engine/content/EngineTypes.h"
#include "engine/ui/controls/ScrollRect.h"
#include "engine/ui/layout/LayoutFitters.h"
#include "engine/ui/layout/LayoutGroup.h"
#include "runtime/Builder.h"
#include "runtime/Collections.h"
#include "runtime/Registry.h"

namespace engine {

namespace {

constexpr Vector2 kTopLeft{0.0f, 1.0f};
// Passes of one view update: a binding that changes the data source or the
// measured sizes makes another pass; more than this is reported and left.
constexpr int kMaxPasses = 4;

// What a callback threw, after the place it came from.
void Caught(const char* where) {
    // Must run inside a catch block: std::current_exception() is null elsewhere.
    ReportError("{0} threw", where);
    ReportException(std::current_exception());
}

// With both anchors and the pivot on one corner, anchoredPosition is the distance between the two
// top-left corners, which is what ItemPosition computes and ScrollOffset reads.
void HangFromTopLeft(RectTransform* rt) {
    rt->anchorMin = kTopLeft;
    rt->anchorMax = kTopLeft;
    rt->pivot = kTopLeft;
}

}  // namespace

// Clears valid_, which makes UpdateView and LateUpdate return at once. Init alone sets it, and
// runs its body once, so a refusal lasts for the life of the list.
bool VirtualListViewBase::Refuse(const char* why) {
    ReportError("VirtualListView '{0}': {1}", name(), why);
    valid_ = false;
    return false;
}

void VirtualListViewBase::Init() {
    if (inited_) return;
    // Set before the checks, so a list that fails one is not tried again by a later call.
    inited_ = true;
    // Compared as a number because a stored value may lie outside the enum; 3 and 4 are above
    // TileFixed and are refused here too.
    const int32_t type = int32_t(listType);
    if (type < 0 || type > int32_t(ListType::TileFixed)) {
        ReportError(
            "VirtualListView '{0}': list type {1} is not supported (0 list, 1 measured list, 2 tiles)",
            name(), type);
        valid_ = false;
        return;
    }
    if (!defaultItem) {
        Refuse("has no default item");
        return;
    }
    if (!Accepts(defaultItem.get())) {
        Refuse("its default item is not an item component of the list's type");
        return;
    }
    if (!Content()) {
        Refuse("has no scroll rect with a content");
        return;
    }
    valid_ = true;
    // The default item serves as the template: it is hidden here, and Take activates each copy
    // itself.
    if (SceneObject* go = defaultItem->sceneObject(); go && go->activeSelf()) go->SetActive(false);
    RectTransform* content = Content();
    HangFromTopLeft(content);
    content->anchoredPosition = Vector2{};
    // The list places its items; a layout group on the content only lends
    // its padding and spacing.
    if (LayoutGroup* lg = layoutGroup.get(); lg && lg->enabled()) lg->enabled(false);
    // Data set before this point raised dataVersion_ without an update, because valid_ was still
    // false; this call shows it.
    UpdateView(true);
}

RectTransform* VirtualListViewBase::Content() const {
    ScrollRect* sr = scrollRect.get();
    return sr ? sr->content() : nullptr;
}

RectTransform* VirtualListViewBase::Viewport() const {
    if (ScrollRect* sr = scrollRect.get()) return sr->viewRect();
    return dynamic_cast<RectTransform*>(transform());
}

// A scroll rect that allows both directions counts as vertical, and so does a list without one.
bool VirtualListViewBase::isHorizontal() const {
    ScrollRect* sr = scrollRect.get();
    return sr && sr->horizontal() && !sr->vertical();
}

// Negative sizes become 0, so the line arithmetic never steps backwards because of the item's
// size.
Vector2 VirtualListViewBase::DefaultItemSize() const {
    VirtualListItem* item = defaultItem.get();
    RectTransform* rt = item ? item->rectTransform() : nullptr;
    if (!rt) return {};
    const Vector2 size = rt->rect().size();
    return {std::max(0.0f, size.x), std::max(0.0f, size.y)};
}

// A horizontal or vertical group has a single spacing, used on both axes; a grid has one for each.
// Without a group of these kinds the spacing is zero.
Vector2 VirtualListViewBase::ItemSpacing() const {
    LayoutGroup* lg = layoutGroup.get();
    if (auto* hv = dynamic_cast<HorizontalOrVerticalLayoutGroup*>(lg)) return {hv->spacing(), hv->spacing()};
    if (auto* grid = dynamic_cast<GridLayoutGroup*>(lg)) return grid->spacing();
    return {};
}

// ---- layout ----------------------------------------------------------------

namespace {
// Padding in terms of the scroll axis: start and end lie along it, crossStart and crossEnd across
// it. The layout code can then serve both directions.
struct Frame {
    float start = 0, end = 0, crossStart = 0, crossEnd = 0;
};
// With left 10 and top 20, a vertical list gets start 20 and crossStart 10, a horizontal one start
// 10 and crossStart 20.
Frame FrameOf(LayoutGroup* lg, bool horizontal) {
    const RectOffset p = lg ? lg->padding() : RectOffset{};
    if (horizontal) return {float(p.left), float(p.right), float(p.top), float(p.bottom)};
    return {float(p.top), float(p.bottom), float(p.left), float(p.right)};
}
// The component along the scroll axis; Cross gives the other one.
float Main(Vector2 v, bool horizontal) {
    return horizontal ? v.x : v.y;
}
float Cross(Vector2 v, bool horizontal) {
    return horizontal ? v.y : v.x;
}
}  // namespace

// Plain lists have one item per line, so there a line number is also a data index. Only tiles
// compute perLine from the viewport.
VirtualListViewBase::Lines VirtualListViewBase::LineLayout() {
    Lines l;
    const int32_t n = DataCount();
    if (listType == ListType::TileFixed) {
        const bool h = isHorizontal();
        const Frame f = FrameOf(layoutGroup.get(), h);
        RectTransform* view = Viewport();
        const float across = (view ? Cross(view->rect().size(), h) : 0.0f) - f.crossStart - f.crossEnd;
        const float cell = Cross(DefaultItemSize(), h) + Cross(ItemSpacing(), h);
        int32_t per = 1;
        if (cell > 0.0f && std::isfinite(across)) {
            // A row of k tiles has k - 1 gaps, so one spacing is added to the width before
            // dividing. Width 320, tile 100, spacing 10: 330 / 110 = 3 tiles, where 320 / 110
            // would give 2. The clamp keeps one tile in a viewport narrower than a tile and keeps
            // the cast in range.
            const double fit = std::floor((double(across) + Cross(ItemSpacing(), h)) / cell);
            per = int32_t(std::clamp(fit, 1.0, 65536.0));
        }
        l.perLine = per;
    }
    // Rounds up, so a part-filled last line counts: 7 items at 3 per line give (7 + 2) / 3 = 3.
    // The sum is 64-bit because it could pass the int32_t limit.
    l.count = n == 0 ? 0 : int32_t((int64_t(n) + l.perLine - 1) / l.perLine);
    return l;
}

// Rebuilds the measured sizes when their number differs from the count, which discards earlier
// measurements. DataChanged clears sizes_ to force this even when the count stays the same.
void VirtualListViewBase::EnsureSizes(int32_t count) {
    if (listType != ListType::ListVariable) return;
    if (int32_t(sizes_.size()) == count) return;
    const float def = Main(DefaultItemSize(), isHorizontal());
    sizes_.assign(size_t(count), def);
    tree_.assign(size_t(count) + 1, 0.0);
    // Builds the tree in one linear sweep: a node adds its own size, then hands its sum to its
    // parent, found by adding the lowest set bit. Four items of 10 give nodes 10, 20, 10, 40.
    for (size_t i = 1; i <= size_t(count); ++i) {
        tree_[i] += def;
        const size_t parent = i + (i & (~i + 1));
        if (parent <= size_t(count)) tree_[parent] += tree_[i];
    }
}

// Adds the difference to the nodes that cover the item, in logarithmic time. The tree counts from
// 1: for index 0 of 4 items, nodes 1, 2 and 4 change. The index must be within sizes_.
void VirtualListViewBase::SetMeasured(int32_t index, float size) {
    const double delta = double(size) - sizes_[size_t(index)];
    sizes_[size_t(index)] = size;
    for (size_t i = size_t(index) + 1; i < tree_.size(); i += i & (~i + 1)) tree_[i] += delta;
}

// Removes the lowest set bit until none is left: Prefix(3) is tree_[3] + tree_[2], and Prefix(0)
// is 0. Summing in double limits rounding drift in long lists.
float VirtualListViewBase::Prefix(int32_t lines) {
    double sum = 0;
    for (size_t i = size_t(lines); i > 0; i -= i & (~i + 1)) sum += tree_[i];
    return float(sum);
}

float VirtualListViewBase::LineStart(int32_t line) {
    const bool h = isHorizontal();
    const float start = FrameOf(layoutGroup.get(), h).start;
    const float sp = Main(ItemSpacing(), h);
    if (listType == ListType::ListVariable) return start + Prefix(line) + float(line) * sp;
    return start + float(line) * (Main(DefaultItemSize(), h) + sp);
}

float VirtualListViewBase::LineSize(int32_t line) {
    if (listType == ListType::ListVariable) return sizes_[size_t(line)];
    return Main(DefaultItemSize(), isHorizontal());
}

// Maps a distance from the content's start to a line, or -1 when there are none. Equal sizes allow
// a division; measured ones need a search.
int32_t VirtualListViewBase::LineAt(float offset, int32_t lines) {
    if (lines <= 0) return -1;
    // The first line that ends beyond `offset`, the last one at most.
    int32_t lo = 0, hi = lines - 1;
    if (listType != ListType::ListVariable) {
        const bool h = isHorizontal();
        const float step = Main(DefaultItemSize(), h) + Main(ItemSpacing(), h);
        if (step <= 0.0f) return 0;
        const double k = std::floor((double(offset) - FrameOf(layoutGroup.get(), h).start) / step);
        return int32_t(std::clamp(k, 0.0, double(hi)));
    }
    // Halving relies on line ends that do not decrease with the index. An offset past the content
    // ends at the last line, since hi starts there.
    while (lo < hi) {
        const int32_t mid = lo + (hi - lo) / 2;
        if (LineStart(mid) + LineSize(mid) > offset)
            hi = mid;
        else
            lo = mid + 1;
    }
    return lo;
}

float VirtualListViewBase::ContentLength() {
    const Lines l = LineLayout();
    EnsureSizes(l.count);
    const Frame f = FrameOf(layoutGroup.get(), isHorizontal());
    if (l.count == 0) return f.start + f.end;
    // Measured from the last line, so no spacing trails it. Three lines of 10, spacing 2, padding
    // 5 at both ends: 29 + 10 + 5 = 44.
    return LineStart(l.count - 1) + LineSize(l.count - 1) + f.end;
}

Vector2 VirtualListViewBase::ItemPosition(int32_t index) {
    const Lines l = LineLayout();
    EnsureSizes(l.count);
    if (index < 0 || index >= DataCount()) return {};
    const bool h = isHorizontal();
    const int32_t line = index / l.perLine, col = index % l.perLine;
    const float along = LineStart(line);
    const float across = FrameOf(layoutGroup.get(), h).crossStart +
                         float(col) * (Cross(DefaultItemSize(), h) + Cross(ItemSpacing(), h));
    return h ? Vector2{along, -across} : Vector2{across, -along};
}

// Sets the length along the scroll axis and leaves the other dimension alone. With both anchors on
// one point, sizeDelta is the size itself.
void VirtualListViewBase::PlaceContent() {
    RectTransform* content = Content();
    if (!content) return;
    const float length = ContentLength();
    Vector2 size = content->sizeDelta();
    if (isHorizontal())
        size.x = length;
    else
        size.y = length;
    if (size.x != content->sizeDelta().x || size.y != content->sizeDelta().y) content->sizeDelta = size;
}

void VirtualListViewBase::Place(VirtualListItem* item, int32_t index) {
    if (RectTransform* rt = item->rectTransform()) rt->anchoredPosition = ItemPosition(index);
}

// Scrolling forward moves the content up (positive y) or left (negative x), so x = -150 reads as
// 150. Pulling back beyond the start, or a non-finite position, reads as 0.
float VirtualListViewBase::ScrollOffset() const {
    RectTransform* content = Content();
    if (!content) return 0.0f;
    const Vector2 p = content->anchoredPosition();
    const float s = isHorizontal() ? -p.x : p.y;
    return std::isfinite(s) ? std::max(0.0f, s) : 0.0f;
}

// ---- the pool ----------------------------------------------------------------

VirtualListItem* VirtualListViewBase::Take() {
    // Pooled components come first; handles whose component was destroyed are dropped on the way.
    while (!free_.empty()) {
        VirtualListItem* item = free_.back().get();
        free_.pop_back();
        if (item) return item;
    }
    VirtualListItem* proto = defaultItem.get();
    RectTransform* content = Content();
    if (!proto || !content) {
        Refuse("its default item or content is gone");
        return nullptr;
    }
    auto* item = Instantiate<VirtualListItem>(proto, content, false);
    if (!item) {
        Refuse("its default item could not be copied");
        return nullptr;
    }
    // Later code casts items to the list's component type without a check, so a copy that does not
    // pass is destroyed before it reaches all_.
    if (!Accepts(item)) {
        Object::Destroy(item->sceneObject());
        Refuse("a copy of its default item has no item component of the list's type");
        return nullptr;
    }
    if (RectTransform* rt = item->rectTransform()) HangFromTopLeft(rt);
    all_.emplace_back(item);
    ++instantiated_;
    // The callback below may destroy the component; the handle then yields null instead of a
    // dangling pointer, and UpdateView treats that as a hole.
    Handle<VirtualListItem> keep(item);
    item->sceneObject()->SetActive(true);
    try {
        InstantiateItem(item);
    } catch (...) {
        Caught("VirtualListView: OnInstantiate");
    }
    return keep.get();
}

// Leaves the object active on purpose: UpdateView deactivates what remains pooled at its end, so a
// component reused in the same update is not switched off and on.
void VirtualListViewBase::Release(VirtualListItem* item) {
    item->Index = -1;
    free_.emplace_back(item);
}

// Prunes handles to destroyed components before an update. shown_ is left to UpdateView, which
// needs its positions to work out data indices. The report is made once per list.
void VirtualListViewBase::DropDead() {
    const size_t before = all_.size();
    std::erase_if(all_, [](const Handle<VirtualListItem>& h) { return !h; });
    std::erase_if(free_, [](const Handle<VirtualListItem>& h) { return !h; });
    if (all_.size() != before && !deadLogged_) {
        deadLogged_ = true;
        ReportError(
            "VirtualListView '{0}': {1} item component(s) destroyed from outside; made again when needed",
            name(), before - all_.size());
    }
}

// Index, position and active state are set before SetData runs, so a binding can rely on them. If
// it throws, the component keeps its place and is not bound again until it is rebound or re-enters
// the view.
void VirtualListViewBase::Bind(VirtualListItem* item, int32_t index) {
    item->Index = index;
    Place(item, index);
    if (SceneObject* go = item->sceneObject(); go && !go->activeSelf()) go->SetActive(true);
    ++binds_;
    try {
        BindItem(item, index);
    } catch (...) {
        Caught("VirtualListView: SetData");
    }
}

void VirtualListViewBase::DataChanged() {
    ++dataVersion_;
    if (listType == ListType::ListVariable) sizes_.clear();
    if (!valid_ || updating_) return;  // a running update sees the new version
    if (animating_) return;            // bound again when the animation ends
    UpdateView(true);
}

// Repeats whole passes until one ends with no data change, no new size and no lost component.
// Calls made while it runs do not nest; they raise dataVersion_ and so cause another pass.
void VirtualListViewBase::UpdateView(bool rebind) {
    if (!valid_) return;
    if (updating_) {
        // From inside a binding: the running update takes it on.
        if (rebind) ++dataVersion_;
        return;
    }
    updating_ = true;
    DropDead();
    for (int pass = 0;; ++pass) {
        if (pass == kMaxPasses) {
            ReportError(
                "VirtualListView '{0}': the shown items kept changing while bound; left after {1} passes",
                name(), kMaxPasses);
            break;
        }
        // Taken before any binding, so a later difference means a callback changed the data during
        // this pass.
        const uint64_t version = dataVersion_;
        const bool all = rebind || version != boundVersion_;
        boundVersion_ = version;
        // Cleared so that a pass repeated for a size change keeps the bindings already made; a new
        // version or a hole brings rebinding back.
        rebind = false;
        const int32_t n = DataCount();
        const Lines l = LineLayout();
        EnsureSizes(l.count);
        PlaceContent();
        RectTransform* view = Viewport();
        const bool h = isHorizontal();
        const float viewLength = view ? Main(view->rect().size(), h) : 0.0f;
        // Written as a negation so that NaN counts as no size too.
        if (!(viewLength > 0.0f) && !zeroLogged_) {
            zeroLogged_ = true;
            ReportError("VirtualListView '{0}': the viewport has no size; one line is shown", name());
        }
        const float s = ScrollOffset();
        int32_t newFirst = -1, newLast = -2;
        if (n > 0) {
            const int32_t firstLine = LineAt(s, l.count);
            const int32_t lastLine = LineAt(s + std::max(0.0f, viewLength), l.count);
            newFirst = firstLine * l.perLine;
            newLast = int32_t(std::min<int64_t>(n - 1, int64_t(lastLine) * l.perLine + l.perLine - 1));
        }
        // Components that stay keep their binding; the others are pooled.
        const size_t want = newFirst < 0 ? 0 : size_t(newLast - newFirst + 1);
        // Survivors go to their slot in the new range. Going from 2..5 to 4..7, items 4 and 5 land
        // in slots 0 and 1, and the two released components can fill slots 2 and 3.
        next_.assign(want, nullptr);
        for (size_t i = 0; i < shown_.size(); ++i) {
            VirtualListItem* item = shown_[i].get();
            if (!item) continue;
            const int32_t index = first_ + int32_t(i);
            if (!all && index >= newFirst && index <= newLast && item->Index == index)
                next_[size_t(index - newFirst)] = item;
            else
                Release(item);
        }
        shown_.clear();
        for (VirtualListItem* item : next_) shown_.emplace_back(item);
        // Set before the bindings, so callbacks asking for the visible indices get the new range.
        first_ = newFirst;
        bool resized = false;
        for (size_t i = 0; i < want && valid_; ++i) {
            if (shown_[i]) continue;
            VirtualListItem* item = Take();
            if (!item) break;
            // Stored as a handle before binding, so a component that its binding destroys shows up
            // as an empty slot.
            shown_[i] = Handle<VirtualListItem>(item);
            const int32_t index = newFirst + int32_t(i);
            if (dataVersion_ != version || index >= DataCount()) break;  // changed meanwhile: another pass
            Bind(item, index);
            // Measured after SetData, which may alter the rect. A binding may also have destroyed
            // the component or cleared sizes_ through DataChanged, so both are checked first.
            if (listType == ListType::ListVariable && shown_[i] && index < int32_t(sizes_.size())) {
                RectTransform* rt = item->rectTransform();
                const float size = rt ? std::max(0.0f, Main(rt->rect().size(), h)) : 0.0f;
                if (std::isfinite(size) && size != sizes_[size_t(index)]) {
                    SetMeasured(index, size);
                    resized = true;
                }
            }
        }
        if (!valid_) {
            for (auto& hd : shown_)
                if (VirtualListItem* item = hd.get()) Release(item);
            shown_.clear();
            first_ = -1;
            break;
        }
        // Components destroyed by a binding leave holes.
        std::erase_if(shown_, [](const Handle<VirtualListItem>& hd) { return !hd; });
        // Erasing a hole shifts the components behind it, so slot i no longer means first_ + i.
        // All are pooled and the next pass binds the range afresh.
        if (shown_.size() != want) {
            for (auto& hd : shown_) Release(hd.get());
            shown_.clear();
            next_.clear();
            first_ = -1;
            rebind = true;
            continue;
        }
        if (dataVersion_ != version) continue;
        if (resized) {
            PlaceContent();
            // Items after a resized one move: a default of 20 measured as 35 shifts them by 15.
            // They keep their bindings.
            for (size_t i = 0; i < shown_.size(); ++i) Place(shown_[i].get(), first_ + int32_t(i));
            continue;  // the visible range may have moved
        }
        if (shown_.empty()) first_ = -1;
        break;
    }
    // Runs while updating_ is still set: a data change made during deactivation just raises
    // dataVersion_, and LateUpdate picks it up.
    for (auto& hd : free_)
        if (VirtualListItem* item = hd.get())
            if (SceneObject* go = item->sceneObject(); go && go->activeSelf()) go->SetActive(false);
    lastOffset_ = ScrollOffset();
    if (RectTransform* view = Viewport()) lastView_ = view->rect().size();
    lastCount_ = DataCount();
    updating_ = false;
}

// Passing false is enough for a data change too, since UpdateView compares the versions itself.
// Plain scrolling then binds just the items that enter.
void VirtualListViewBase::LateUpdate() {
    if (!valid_) return;
    RectTransform* view = Viewport();
    const Vector2 size = view ? view->rect().size() : Vector2{};
    if (ScrollOffset() != lastOffset_ || size.x != lastView_.x || size.y != lastView_.y ||
        DataCount() != lastCount_ || dataVersion_ != boundVersion_)
        UpdateView(false);
}

// The span points into scratch_, which GetComponents also fills: it holds until the next call of
// either.
std::span<VirtualListItem* const> VirtualListViewBase::GetComponentsShown() {
    scratch_.clear();
    for (auto& hd : shown_)
        if (VirtualListItem* item = hd.get()) scratch_.push_back(item);
    return scratch_;
}

std::span<VirtualListItem* const> VirtualListViewBase::GetComponents() {
    scratch_.clear();
    for (auto& hd : all_)
        if (VirtualListItem* item = hd.get()) scratch_.push_back(item);
    return scratch_;
}

// ---- animation frame ---------------------------------------------------------

namespace {
void Pass(const VirtualListViewBase::AnimCallback& callback, std::span<VirtualListItem* const> shown) {
    if (!callback) return;
    // Copied because the callback may call back into the list and overwrite scratch_, which the
    // span points into.
    const std::vector<VirtualListItem*> items(shown.begin(), shown.end());
    try {
        callback(items);
    } catch (...) {
        Caught("VirtualListView: animation callback");
    }
}
}  // namespace

// With a hook set, the hook does all the work: animating_ stays false and nothing is switched off
// here.
void VirtualListViewBase::BeginAnim(AnimCallback callback) {
    if (s_BeginAnim) {
        rt::Ref<rt::Delegate> hook = s_BeginAnim;
        // Wraps the callback for the hook, turning the boxed component list back into item
        // pointers. Entries that are not list items are skipped, and a missing or different
        // argument gives an empty list.
        auto cb = rt::Delegate::FromFunction(
            [callback](std::span<const rt::Object> args) -> rt::Object {
                std::vector<VirtualListItem*> items;
                if (!args.empty() && args[0].Is<rt::ListOf<Handle<Component>>>()) {
                    const auto list = args[0].As<rt::ListOf<Handle<Component>>>();
                    for (size_t i = 0; i < size_t(list.Count()); ++i)
                        if (auto* item = dynamic_cast<VirtualListItem*>(list[i].get())) items.push_back(item);
                }
                if (callback) callback(items);
                return {};
            },
            "VirtualListView", "BeginAnim");
        try {
            const rt::Object args[] = {Box(this), rt::Object(cb)};
            hook->Invoke(args);
        } catch (...) {
            Caught("VirtualListView: s_BeginAnim hook");
        }
        return;
    }
    if (animating_) return;
    animating_ = true;
    // Applies pending changes while the scroll rect is still on. From here until EndAnim,
    // DataChanged only records a new version, so the animated components are not rebound under the
    // callback.
    UpdateView(false);
    LayoutGroup* lg = layoutGroup.get();
    // The flag is set only if this call did the switching, so a component that was already off
    // stays off after EndAnim. The same holds for the three below.
    if (lg && lg->enabled()) lg->enabled(false), offLayout_ = true;
    ContentSizeFitter* fitter = lg ? lg->GetComponent<ContentSizeFitter>() : nullptr;
    if (fitter && fitter->enabled()) fitter->enabled(false), offFitter_ = true;
    ScrollRect* sr = scrollRect.get();
    if (sr && sr->enabled()) sr->enabled(false), offScroll_ = true;
    if (enabled()) enabled(false), offSelf_ = true;
    Pass(callback, GetComponentsShown());
}

void VirtualListViewBase::EndAnim() {
    if (!animating_) return;
    EndAnim(AnimCallback{});
}

void VirtualListViewBase::EndAnim(AnimCallback callback) {
    const bool was = animating_;
    // Cleared before anything is switched on, so a data change caused by that updates the view
    // directly.
    animating_ = false;
    if (offSelf_) enabled(true);
    if (LayoutGroup* lg = layoutGroup.get(); lg && offLayout_) lg->enabled(true);
    if (ScrollRect* sr = scrollRect.get(); sr && offScroll_) sr->enabled(true);
    if (LayoutGroup* lg = layoutGroup.get(); lg && offFitter_)
        if (auto* fitter = lg->GetComponent<ContentSizeFitter>()) fitter->enabled(true);
    offSelf_ = offLayout_ = offScroll_ = offFitter_ = false;
    // Binds what changed while the animation held updates back; without an animation running, this
    // is left to LateUpdate.
    if (was && valid_ && dataVersion_ != boundVersion_) UpdateView(true);
    Pass(callback, GetComponentsShown());
}

// Drops the handles only; the item objects, children of the content, are not destroyed here.
void VirtualListViewBase::OnDestroy() {
    shown_.clear();
    free_.clear();
    all_.clear();
}

// TileVariable and Staggered are registered although Init refuses them, so their values have
// names. The registered UpdateView takes no argument and rebinds all shown items, unlike the C++
// default.
DURU_REGISTER_TYPES(RegisterVirtualListTypes) {
    rt::Enum<VirtualListViewBase::ListType>(m, "OrrinEngine.UI.VirtualListView+ListType")
        .Value("ListFixed", VirtualListViewBase::ListType::ListFixed)
        .Value("ListVariable", VirtualListViewBase::ListType::ListVariable)
        .Value("TileFixed", VirtualListViewBase::ListType::TileFixed)
        .Value("TileVariable", VirtualListViewBase::ListType::TileVariable)
        .Value("Staggered", VirtualListViewBase::ListType::Staggered);
    ComponentClass<VirtualListItem>(m, "OrrinEngine.UI.VirtualListItem").Base<Behaviour>();
    ComponentClass<VirtualListViewBase>(m, "OrrinEngine.UI.VirtualListView")
        .Base<Behaviour>()
        .Field("defaultItem", &VirtualListViewBase::defaultItem)
        .Field("scrollRect", &VirtualListViewBase::scrollRect)
        .Field("layoutGroup", &VirtualListViewBase::layoutGroup)
        .Field("listType", &VirtualListViewBase::listType)
        .StaticField("s_BeginAnim", &VirtualListViewBase::s_BeginAnim)
        .Method(
            "UpdateView", +[](VirtualListViewBase& v) { v.UpdateView(true); })
        .Method(
            "GetLastVisibleIndex", +[](VirtualListViewBase& v) { return v.GetLastVisibleIndex(); });
}

}  // namespace engine
