#pragma once
// UIHotPanel: the panel component of panels written in hot code. The panel
// asset stores the hot type's name and its field values (customizeData);
// after the engine restores the component the hot object is made (it learns
// its panel through the property "csObj") and six of its methods are looked
// up once. The panel's virtual operations are then forwarded by name:
//
//   OnInit "Init"(panel)   OnShow "Show"(args)   OnRefresh "Refresh"(arg)
//   OnHide "Hide"()        isCanHidePanel "isCanHidePanel"() (true without it)
//   GetOtherCamera "GetOtherCamera"() (a list of cameras, else none)
//   OnEscapeKey "OnEscapeKey"() (without it the key is taken and the panel stays)
//   destruction "Destroy"()
//
// A missing method never stops the panel; what a hot method throws is logged
// by the bridge and reads as none. Registered "BF.UIHotPanel". Main thread only.
#include <string>
#include <vector>

#include "app/host/CustomizeData.h"
#include "app/host/RefType.h"
#include "engine/content/EngineTypes.h"
#include "ui/panels/UIPanelBase.h"

namespace BF {

class UIHotPanel : public UIPanelBase, public engine::IStoredFieldCallbacks {
public:
    // Stored with the panel; null for a panel without hot data.
    rt::Ref<zel::CustomizeData> customizeData;

    // Looked up once after the component is restored; null when the hot type
    // lacks the method.
    const rt::MethodInfo* isCanHidePanel_methodInfo = nullptr;
    const rt::MethodInfo* GetOtherCamera_methodInfo = nullptr;
    const rt::MethodInfo* OnEscapeKey_methodInfo = nullptr;
    const rt::MethodInfo* Show_methodInfo = nullptr;
    const rt::MethodInfo* Refresh_methodInfo = nullptr;
    const rt::MethodInfo* OnHide_methodInfo = nullptr;

    // The hot object's handle (made on first use); null without data.
    rt::Ref<zel::RefType> refType() const;

    // Entry points for controls and animation events of the asset.
    // OnEvent: the hot "OnEvent" with the name. OnFunction: "name" calls the
    // hot method name without argument; "name|rest" calls it with the text
    // after the first '|' as its one argument.
    void OnEvent(const std::string& name);
    void OnFunction(const std::string& text);

    bool isCanHidePanel() override;
    std::vector<engine::Camera*> GetOtherCamera() override;
    bool OnEscapeKey() override;

    void OnBeforeStore() override {}
    void OnAfterRestore() override;

protected:
    void OnInit() override;
    void OnShow(rt::Object arg) override;
    void OnRefresh(rt::Object arg) override;
    void OnHide() override;
    void OnDestroy() override;

private:
    // The cached method on the hot instance; none when either is missing.
    rt::Object Call(const rt::MethodInfo* method);
    rt::Object Call(const rt::MethodInfo* method, const rt::Object& arg);
    void ClearMethods();
};

}  // namespace BF
