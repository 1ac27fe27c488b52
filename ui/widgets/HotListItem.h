#pragma once
// HotListItem: the item component of hot lists. Its stored data names a hot
// type; the hot instance is made right after the component is restored and
// released when it is destroyed. UpdateData calls the hot "UpdateData" with
// the item's config; enabling, disabling and destruction try "OnEnable",
// "OnDisable" and "OnDestroy". Without stored data no hot call is made.
// Registered "BF.HotListItem". Main thread only.
#include <string>

#include "app/host/CustomizeData.h"
#include "app/host/RefType.h"
#include "engine/content/EngineTypes.h"
#include "ui/widgets/SListViewItem.h"

namespace BF {

class HotListItem : public SListViewItem<rt::Object>, public engine::IStoredFieldCallbacks {
public:
    rt::Ref<zel::CustomizeData> customizeData;

    // The hot instance's handle; null without data.
    rt::Ref<zel::RefType> refType() const;
    // The hot instance, or none.
    rt::Object instance() const;
    void UpdateData() override;
    // Calls the hot method `name` without argument (logged when missing).
    void OnFunction(const std::string& name);

    void OnBeforeStore() override {}
    void OnAfterRestore() override;

protected:
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
};

namespace HotCalls {
// The hot instance behind `data` for `host`; null without data or handle.
rt::Ref<zel::RefType> Handle(const rt::Ref<zel::CustomizeData>& data, engine::Object* host);
// Makes the hot instance after a restore; a constructor that throws is logged.
void Create(const rt::Ref<zel::CustomizeData>& data, engine::Object* host);
// Releases the hot instance and clears the record.
void Release(rt::Ref<zel::CustomizeData>& data);
}  // namespace HotCalls

}  // namespace BF
