#pragma once
// UIHotHeadPart: a header part whose behaviour the hot code supplies. The
// part's steps are forwarded by name on every call:
//
//   OnInit "Init"(part)   OnShow "Show"(entry)   OnRefresh "Refresh"(entry)
//   OnHide "Hide"()       OnEvent "OnEvent"(name)   OnFunction name()
//   OnEscapeKey "OnEscapeKey"() in state 2 only; false without the method
//
// The forwards act only while the stored data yields a hot object; what a hot
// method throws is logged and the part carries on. Registered
// "BF.UIHotHeadPart". Main thread only.
#include <string>

#include "app/host/CustomizeData.h"
#include "app/host/RefType.h"
#include "engine/content/EngineTypes.h"
#include "ui/panels/HeaderPart.h"

namespace BF {

class UIHotHeadPart : public HeaderPart, public engine::IStoredFieldCallbacks {
public:
    rt::Ref<zel::CustomizeData> customizeData;
    const rt::MethodInfo* OnEscapeKey_MethodInfo = nullptr;
    std::string PanelType;  // the hot type's name, set on init

    rt::Ref<zel::RefType> refType() const;

    void OnInit() override;
    void OnShow(Header& entry) override;
    void OnRefresh(Header& entry) override;
    bool OnEscapeKey() override;
    void OnEvent(const std::string& name);
    void OnFunction(const std::string& name);

    void OnBeforeStore() override {}
    void OnAfterRestore() override;

protected:
    void OnHide() override;
    void OnDestroyPart() override;

private:
    template <class F>
    void Forward(const char* what, F&& call);
};

}  // namespace BF
