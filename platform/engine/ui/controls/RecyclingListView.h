#pragma once
// The recycling scroll list built around adapters. The program derives an
// adapter that makes a views holder for an item index (CreateViewsHolder,
// once per holder) and fills a holder with the data of its index
// (UpdateViewsHolder, on every binding). Holders are made from the
// parameters' item template under the parameters' content (the copy's root
// activated, its views collected); only the items touching the viewport
// have a holder, and holders leaving it wait, deactivated, for the next.
//
// Items take the template's size along the scroll axis and sit `spacing`
// apart from the content's top-left corner (rules in docs/decisions/engine-ui.md).
// The viewport is the scroll rect on the adapter's object (its own rect
// without one). SimpleDataList keeps the items and tells the adapter of
// every change of their count. Main thread only.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "engine/math/Vector.h"
#include "engine/objects/Component.h"
#include "engine/objects/RectTransform.h"
#include "runtime/Object.h"

namespace engine {

class ScrollRect;

class RecyclingParams : public rt::Instance {
public:
    // Stored.
    Handle<RectTransform> itemPrefab;
    Handle<RectTransform> content;
    bool horizontal = false;
    float spacing = 0.0f;
};

class ItemViewsHolder {
public:
    virtual ~ItemViewsHolder() = default;
    int32_t ItemIndex = -1;
    Handle<RectTransform> root;

    // Makes the root from `prefab` under `parent` for `itemIndex`; the root
    // is activated and its views collected when asked. False (logged) when
    // the template is gone.
    bool Init(RectTransform* prefab, RectTransform* parent, int32_t itemIndex,
              bool activateRootGameObject = true, bool callCollectViews = true);
    // Finds the views of the root.
    virtual void CollectViews() {}
};

class RecyclingAdapterBase : public Behaviour {
public:
    // Sets the item count; every shown holder is bound again. With
    // `keepVelocity` the scroll keeps moving, else it stops.
    void ResetItems(int32_t count, bool keepVelocity = false);
    int32_t GetItemsCount() const noexcept { return count_; }
    // Binds every shown holder again.
    void Refresh() { UpdateViews(true); }
    // Holders made so far, and bindings made so far.
    size_t HolderCount() const noexcept { return holders_.size(); }
    uint64_t BindCount() const noexcept { return binds_; }
    // The holders shown now, by item index.
    std::vector<ItemViewsHolder*> ShownHolders() const;
    // Where item `index` starts along the scroll axis.
    float ItemStart(int32_t index) const;
    virtual RecyclingParams* BaseParameters() const = 0;
    bool isInited() const noexcept { return inited_; }
    void UpdateViews(bool rebind);

protected:
    void Start() override { Init(); }
    void LateUpdate() override;
    void OnDestroy() override;
    virtual void Init();

    virtual std::unique_ptr<ItemViewsHolder> NewHolder(int32_t itemIndex) = 0;
    virtual void BindHolder(ItemViewsHolder* holder) = 0;
    // The holders are going away (the adapter's destruction).
    virtual void DroppingHolders() {}
    std::vector<std::unique_ptr<ItemViewsHolder>> holders_;

private:
    float ItemSize() const;
    float Offset() const;
    RectTransform* View() const;
    ItemViewsHolder* Take(int32_t index);

    bool inited_ = false;
    bool updating_ = false;
    bool again_ = false;
    int32_t count_ = 0;
    int32_t first_ = -1;
    uint64_t binds_ = 0;
    float lastOffset_ = -1.0f;
    Vector2 lastView_;
    std::vector<ItemViewsHolder*> shown_;
    std::vector<ItemViewsHolder*> next_;
    std::vector<ItemViewsHolder*> free_;
};

template <class TParams, class THolder>
class RecyclingAdapter : public RecyclingAdapterBase {
public:
    // Stored.
    rt::Ref<TParams> _Params;

    TParams* Parameters() const { return _Params.get(); }
    RecyclingParams* BaseParameters() const override { return _Params.get(); }

protected:
    virtual std::unique_ptr<THolder> CreateViewsHolder(int32_t itemIndex) = 0;
    virtual void UpdateViewsHolder(THolder* holder) = 0;

    std::unique_ptr<ItemViewsHolder> NewHolder(int32_t itemIndex) override {
        return CreateViewsHolder(itemIndex);
    }
    void BindHolder(ItemViewsHolder* holder) override { UpdateViewsHolder(static_cast<THolder*>(holder)); }
};

// The items of an adapter; each change of their count resets the adapter's
// count.
template <class T>
class SimpleDataList {
public:
    SimpleDataList(RecyclingAdapterBase* adapter, bool keepVelocityOnCountChange)
        : adapter_(adapter), keepVelocity_(keepVelocityOnCountChange) {}

    int32_t Count() const noexcept { return int32_t(items_.size()); }
    bool keepVelocityOnCountChange() const noexcept { return keepVelocity_; }
    // The item at `index`; none out of range.
    T Get(int32_t index) const { return index >= 0 && index < Count() ? items_[size_t(index)] : T{}; }
    const std::vector<T>& List() const noexcept { return items_; }
    void Add(T item) {
        items_.push_back(std::move(item));
        Changed();
    }
    void InsertAt(int32_t index, T item) {
        index = std::clamp(index, 0, Count());
        items_.insert(items_.begin() + index, std::move(item));
        Changed();
    }
    void RemoveAt(int32_t index) {
        if (index < 0 || index >= Count()) return;
        items_.erase(items_.begin() + index);
        Changed();
    }
    void Reset(std::vector<T> items) {
        items_ = std::move(items);
        Changed();
    }
    void Clear() { Reset({}); }

private:
    void Changed() {
        if (RecyclingAdapterBase* a = adapter_.get()) a->ResetItems(Count(), keepVelocity_);
    }
    Handle<RecyclingAdapterBase> adapter_;
    bool keepVelocity_;
    std::vector<T> items_;
};

}  // namespace engine
