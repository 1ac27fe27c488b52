#pragma once
// CycloListView: the hot list over the engine's recycling adapter. Its
// stored data names a hot type whose instance lives from the component's
// restore to its destruction; creation, start, enabling and disabling try
// the hot "Awake", "Start", "OnEnable" and "OnDisable". Each new views holder
// makes its item from the item template, and the item's hot instance gets
// "Init" with the list's hot instance; each binding gives the item its
// element of `Data`. Registered "BF.CycloListView". Main thread only.
#include <memory>
#include <optional>

#include "app/host/CustomizeData.h"
#include "engine/content/EngineTypes.h"
#include "engine/ui/controls/RecyclingListView.h"
#include "ui/widgets/CycloListItem.h"

namespace BF {

class CycloParams : public engine::RecyclingParams {};

class CycloItemViewsHolder : public engine::ItemViewsHolder {
public:
    CycloListItem* item() const { return item_.get(); }
    // The CycloListItem on the root, marked initialised.
    void CollectViews() override;

protected:
    engine::Handle<CycloListItem> item_;
};

class CycloListView : public engine::RecyclingAdapter<CycloParams, CycloItemViewsHolder>,
                      public engine::IStoredFieldCallbacks {
public:
    rt::Ref<zel::CustomizeData> customizeData;

    rt::Ref<zel::RefType> refType() const;
    // The items, made on first use bound to this adapter, keeping the scroll
    // velocity when their count changes.
    engine::SimpleDataList<rt::Object>& Data();

    void OnBeforeStore() override {}
    void OnAfterRestore() override;

protected:
    void Awake() override;
    void Start() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    std::unique_ptr<CycloItemViewsHolder> CreateViewsHolder(int32_t itemIndex) override;
    void UpdateViewsHolder(CycloItemViewsHolder* holder) override;
    void DroppingHolders() override;

private:
    void Try(const char* method);
    std::optional<engine::SimpleDataList<rt::Object>> Data_;
};

}  // namespace BF
