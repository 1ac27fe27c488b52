#pragma once
// The widget list view that virtualises its items: a data source, a default
// item, a pool of item components cloned from it, a scroll rect and an
// optional layout group that gives padding and spacing. Only the items in
// (or touching) the viewport have a component; a component is bound to its
// data item (SetData) when it comes into view, when the data source changes
// and when the list is refreshed; components leaving the view wait in the
// pool, deactivated, for the next item that enters.
//
// The list lays its items out itself (the rules are in
// docs/decisions/engine-ui.md): the content hangs from the viewport's top-left
// corner; vertical lists grow downwards, horizontal ones to the right.
//   type 0  list, every item the default item's size
//   type 1  list, each item measured (its rect after binding)
//   type 2  tiles of the default item's size, as many across as fit
// Types 3 and 4 are refused at initialisation with a logged error.
//
//   class Row : public engine::VirtualListItem { ... };
//   class Rows : public engine::VirtualListView<Row, std::string> {
//       void SetData(Row* row, const std::string& text) override { ... }
//   };
//   rows->SetDataSource({"a", "b"});
//
// Main thread only.
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "engine/content/Template.h"
#include "engine/log/Report.h"
#include "engine/math/Vector.h"
#include "engine/objects/Component.h"
#include "engine/objects/RectTransform.h"
#include "engine/objects/SceneObject.h"
#include "runtime/Delegate.h"

namespace engine {

class ScrollRect;
class LayoutGroup;
class ContentSizeFitter;

// The base of a list's item components.
class VirtualListItem : public Behaviour {
public:
    // The data index bound now; -1 while pooled or never bound.
    int32_t Index = -1;
    RectTransform* rectTransform() const { return dynamic_cast<RectTransform*>(transform()); }
};

class VirtualListViewBase : public Behaviour {
public:
    enum class ListType : int32_t {
        ListFixed = 0,
        ListVariable = 1,
        TileFixed = 2,
        TileVariable = 3,
        Staggered = 4
    };
    using Items = std::span<VirtualListItem* const>;
    using AnimCallback = std::function<void(Items)>;

    // Stored.
    Handle<VirtualListItem> defaultItem;
    Handle<ScrollRect> scrollRect;
    Handle<LayoutGroup> layoutGroup;  // optional: padding and spacing
    ListType listType = ListType::ListFixed;

    // Replaces BeginAnim when set: called with the list (boxed) and the
    // callback (a delegate taking the list of shown item components).
    static inline rt::Ref<rt::Delegate> s_BeginAnim;

    // Makes the list ready (once): checks the type and the default item,
    // hides the default item, places the content. Start runs it.
    virtual void Init();
    bool isInited() const noexcept { return inited_; }
    bool isValid() const noexcept { return valid_; }

    // Brings the shown components in line with the scroll position; with
    // `rebind` every shown component is bound again.
    void UpdateView(bool rebind = false);
    int32_t GetFirstVisibleIndex() const noexcept { return first_; }
    // The last data index with a component; -1 when nothing is shown.
    int32_t GetLastVisibleIndex() const noexcept {
        return first_ < 0 ? -1 : first_ + int32_t(shown_.size()) - 1;
    }
    virtual int32_t DataCount() const = 0;

    // The components bound now, in data order.
    std::span<VirtualListItem* const> GetComponentsShown();
    // Every live component the list made (shown and pooled).
    std::span<VirtualListItem* const> GetComponents();
    // Components made from the default item so far.
    size_t InstantiatedCount() const noexcept { return instantiated_; }
    // Bindings made so far.
    uint64_t BindCount() const noexcept { return binds_; }

    bool isHorizontal() const;
    Vector2 DefaultItemSize() const;
    Vector2 ItemSpacing() const;
    // The viewport (or the scroll rect's own rect, or the list's own rect).
    RectTransform* Viewport() const;
    RectTransform* Content() const;
    // Where item `index` sits in the content (its top-left corner, y down
    // as a negative value), as its anchored position.
    Vector2 ItemPosition(int32_t index);
    // The content's length along the scroll axis.
    float ContentLength();

    // The entry animation's frame: marks an animation as running, brings the
    // layout up to date, switches off the layout group, its size fitter, the
    // scroll rect and this component (each only when on), then passes the
    // shown components. Nothing when an animation runs already.
    void BeginAnim(AnimCallback callback);
    // Switches back on what BeginAnim switched off, when an animation runs.
    void EndAnim();
    // The same whether or not an animation runs, then passes the shown
    // components.
    void EndAnim(AnimCallback callback);
    bool isAnimating() const noexcept { return animating_; }

protected:
    void Start() override { Init(); }
    void LateUpdate() override;
    void OnDestroy() override;

    // Binds `item` to data index `index` (in range).
    virtual void BindItem(VirtualListItem* item, int32_t index) = 0;
    // Once for each new component, before its first binding.
    virtual void InstantiateItem(VirtualListItem* item) = 0;
    // Whether a clone of the default item is of the list's component type.
    virtual bool Accepts(VirtualListItem* item) const = 0;
    // The data source changed: sizes are measured again, every shown item bound again.
    void DataChanged();
    // Raised once per data change while binding, so a binding loop restarts.
    uint64_t dataVersion_ = 0;

private:
    struct Lines {
        int32_t perLine = 1;
        int32_t count = 0;
    };
    Lines LineLayout();
    float LineStart(int32_t line);
    float LineSize(int32_t line);
    int32_t LineAt(float offset, int32_t lines);
    void EnsureSizes(int32_t count);
    void SetMeasured(int32_t index, float size);
    float Prefix(int32_t lines);  // the summed sizes of the first `lines` items
    void PlaceContent();
    void Place(VirtualListItem* item, int32_t index);
    VirtualListItem* Take();
    void Release(VirtualListItem* item);
    void DropDead();
    float ScrollOffset() const;
    void Bind(VirtualListItem* item, int32_t index);
    bool Refuse(const char* why);

    bool inited_ = false;
    bool valid_ = false;
    bool animating_ = false;
    bool updating_ = false;
    bool zeroLogged_ = false;
    bool deadLogged_ = false;
    uint64_t binds_ = 0;
    size_t instantiated_ = 0;
    int32_t first_ = -1;
    uint64_t boundVersion_ = 0;
    float lastOffset_ = -1.0f;
    Vector2 lastView_;
    int32_t lastCount_ = -1;
    // What BeginAnim switched off, to switch on again exactly.
    bool offLayout_ = false, offFitter_ = false, offScroll_ = false, offSelf_ = false;
    std::vector<Handle<VirtualListItem>> all_;
    std::vector<Handle<VirtualListItem>> shown_;  // by data index from first_
    std::vector<VirtualListItem*> next_;          // scratch of UpdateView
    std::vector<Handle<VirtualListItem>> free_;   // pooled
    std::vector<VirtualListItem*> scratch_;       // returned spans
    // Type 1: measured sizes (default size until bound) in a Fenwick tree.
    std::vector<float> sizes_;
    std::vector<double> tree_;
};

// The list over data items of type TItem shown by components of type TComponent.
template <class TComponent, class TItem>
class VirtualListView : public VirtualListViewBase {
    static_assert(std::is_base_of_v<VirtualListItem, TComponent>, "the component type must be a list item");

public:
    using DataList = std::vector<TItem>;

    const DataList& DataSource() const noexcept { return data_; }
    // Replaces the data source; the shown items are bound again.
    void SetDataSource(DataList data) {
        data_ = std::move(data);
        DataChanged();
    }
    void Add(TItem item) {
        data_.push_back(std::move(item));
        DataChanged();
    }
    void Clear() {
        data_.clear();
        DataChanged();
    }
    int32_t DataCount() const override { return int32_t(std::min<size_t>(data_.size(), INT32_MAX)); }
    // The shown components as TComponent.
    std::vector<TComponent*> GetShown() {
        std::vector<TComponent*> out;
        for (VirtualListItem* c : GetComponentsShown()) out.push_back(static_cast<TComponent*>(c));
        return out;
    }
    // Every live component (shown and pooled) as TComponent.
    std::vector<TComponent*> GetPool() {
        std::vector<TComponent*> out;
        for (VirtualListItem* c : GetComponents()) out.push_back(static_cast<TComponent*>(c));
        return out;
    }
    TComponent* DefaultItem() const { return dynamic_cast<TComponent*>(defaultItem.get()); }

protected:
    // The binding of a component to a data item.
    virtual void SetData(TComponent* component, const TItem& item) = 0;
    // Once for each new component.
    virtual void OnInstantiate(TComponent*) {}

    void BindItem(VirtualListItem* item, int32_t index) override {
        // A copy: the binding may change the data source.
        TItem value = data_[size_t(index)];
        SetData(static_cast<TComponent*>(item), value);
    }
    void InstantiateItem(VirtualListItem* item) override { OnInstantiate(static_cast<TComponent*>(item)); }
    bool Accepts(VirtualListItem* item) const override { return dynamic_cast<TComponent*>(item) != nullptr; }

private:
    DataList data_;
};

}  // namespace engine
