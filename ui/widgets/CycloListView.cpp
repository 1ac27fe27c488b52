/*
 * Connects a recycling list to hot code. The list creates its own hot instance, passes its
 * lifecycle calls on by method name, and hands that instance to each new item. Data entries then
 * go from UpdateViewsHolder to the item's SetData and on to the hot "UpdateData".
 */
#include "ui/widgets/CycloListView.h"

#include "core/log/Log.h"
#include "engine/objects/SceneObject.h"
#include "ui/widgets/HotListItem.h"

namespace BF {

// Stored before the call so that hot code reading config() already sees the new value; without a
// hot instance it is still stored.
void CycloListItem::SetData(const rt::Object& value) {
    config_ = value;
    if (auto h = refType()) h->InvokeMethod("UpdateData", value);
}

void CycloItemViewsHolder::CollectViews() {
    engine::RectTransform* r = root.get();
    item_ = engine::Handle<CycloListItem>(r ? r->GetComponent<CycloListItem>() : nullptr);
    if (CycloListItem* it = item_.get()) it->isInit = true;
}

rt::Ref<zel::RefType> CycloListView::refType() const {
    return HotCalls::Handle(customizeData, const_cast<CycloListView*>(this));
}

// Made on first use and kept, so returned references stay valid while the list lives.
engine::SimpleDataList<rt::Object>& CycloListView::Data() {
    if (!Data_) Data_.emplace(this, true);
    return *Data_;
}

void CycloListView::OnAfterRestore() {
    HotCalls::Create(customizeData, this);
}

void CycloListView::Try(const char* method) {
    if (auto h = refType()) h->TryInvokeMethod(method, std::span<const rt::Object>());
}

// The hot "Awake" runs while the template is still active; hiding it afterwards keeps it from
// showing as an extra row.
void CycloListView::Awake() {
    Try("Awake");
    if (CycloParams* p = Parameters())
        if (engine::RectTransform* t = p->itemPrefab.get()) t->sceneObject()->SetActive(false);
}

void CycloListView::Start() {
    RecyclingAdapter::Start();
    Try("Start");
}

void CycloListView::OnEnable() {
    Try("OnEnable");
}
void CycloListView::OnDisable() {
    Try("OnDisable");
}

// The hot instance is released last, so it still exists while the base class shuts down.
void CycloListView::OnDestroy() {
    RecyclingAdapter::OnDestroy();
    HotCalls::Release(customizeData);
}

// Items point back to their holder with a raw pointer, which would dangle once the holder is
// freed. The comparison spares an item that already belongs to another holder.
void CycloListView::DroppingHolders() {
    for (auto& h : holders_)
        if (auto* holder = static_cast<CycloItemViewsHolder*>(h.get()))
            if (CycloListItem* it = holder->item(); it && it->holder == holder) it->holder = nullptr;
}

// Returns null on failure. A view already created without a CycloListItem is destroyed first, or
// it would stay in the content. A missing hot instance is only logged, and the holder is still
// returned.
std::unique_ptr<CycloItemViewsHolder> CycloListView::CreateViewsHolder(int32_t itemIndex) {
    auto holder = std::make_unique<CycloItemViewsHolder>();
    CycloParams* p = Parameters();
    if (!p || !holder->Init(p->itemPrefab.get(), p->content.get(), itemIndex)) return nullptr;
    CycloListItem* item = holder->item();
    if (!item) {
        Log::Error("CycloListView {0}: the item template has no CycloListItem", name());
        if (engine::RectTransform* r = holder->root.get()) engine::Object::Destroy(r->sceneObject());
        return nullptr;
    }
    rt::Ref<zel::RefType> own = refType();
    if (auto h = item->refType())
        h->InvokeMethod("Init", own ? own->Instance() : rt::Object());
    else
        Log::Error("CycloListView {0}: the item template hosts no hot instance", name());
    item->holder = holder.get();
    return holder;
}

void CycloListView::UpdateViewsHolder(CycloItemViewsHolder* holder) {
    CycloListItem* item = holder->item();
    if (!item) return;
    auto& data = Data();
    // With 5 entries, indexes 0 to 4 are valid; at 5 the item keeps what it showed before.
    if (holder->ItemIndex < 0 || holder->ItemIndex >= data.Count()) {
        Log::Error("CycloListView {0}: item {1} is outside the data ({2})", name(), holder->ItemIndex,
                   data.Count());
        return;
    }
    item->SetData(data.Get(holder->ItemIndex));
}

}  // namespace BF
