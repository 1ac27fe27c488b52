#pragma once
// The tabbed panel of hot code: a hot panel (UIHotPanel) whose pages are
// HotTablePage components, each hosting a hot instance that supplies the
// page's behaviour by name ("Init", "Show", "Hide", "CheckCondition",
// "OnEvent", "Destroy"). The panel's own hot object answers "OnPreChange",
// "OnShowPage" and "OnHidePage". Page types are the hot type names after
// their last '.'; a requested page whose condition does not hold falls back
// to the first page whose condition does (the first page when none does).
// Registered "BF.HotTablePanel", "BF.HotTablePage". Main thread only.
#include <cstdint>
#include <string>

#include "app/host/CustomizeData.h"
#include "core/events/EventAgent.h"
#include "engine/content/EngineTypes.h"
#include "runtime/Collections.h"
#include "ui/panels/UIHotPanel.h"
#include "ui/states/StateRoot.h"
#include "ui/states/StateToggle.h"
#include "ui/widgets/TablePanel.h"

namespace BF {

class HotTablePage;

class HotPageData final : public rt::Instance {
public:
    engine::Handle<HotTablePage> page;
    HotTablePage* Get() const { return page.get(); }
    void Set(HotTablePage* value) { page = engine::Handle<HotTablePage>(value); }
};

class HotTablePanel : public UIHotPanel {
public:
    rt::Ref<HotPageData> Current;
    rt::Ref<StateToggleInfo> stateToggleInfo;
    std::string CurrentShow;
    rt::Ref<TablePanel::ShowData> showData;
    bool isSaveLastPage = false;

    const std::string& CurrentPage() const noexcept { return CurrentShow; }
    void CurrentPage(std::string value) { CurrentShow = std::move(value); }

    virtual void OnShowPage(HotTablePage* page);
    virtual void OnHidePage(HotTablePage* page);

    void ShowPage(std::string pageType, rt::Object args);
    void ShowType(int32_t index, rt::Object args);
    void ShowType(const std::string& pageType, rt::Object args) { ShowPage(pageType, std::move(args)); }
    // The first entry of that page type; null when none.
    rt::Ref<HotPageData> Get(const std::string& type) const;
    HotTablePage* GetShowPage() const { return Current ? Current->Get() : nullptr; }
    rt::ListOf<rt::Ref<HotPageData>>& GetPageList() { return PageList; }
    // The rect of tab `index`; null outside the tabs or for a missing tab.
    engine::RectTransform* GetToggleByIndex(int32_t index) const;
    void ReleaseArg(int32_t index) {
        if (showData) showData->ReleaseArg(index);
    }

    // Stored, in tab order.
    rt::ListOf<rt::Ref<HotPageData>> PageList = rt::ListOf<rt::Ref<HotPageData>>::New();

protected:
    void OnInit() override;
    void OnShow(rt::Object args) override;
    void OnRefresh(rt::Object p) override;
    void OnHide() override;
    void BeginShow(const rt::Object& args);
    bool OnPreChange(HotTablePage* page);
    void HandleSwitchPage(StateRoot* tab, int32_t index);

private:
    HotTablePage* PageAt(int32_t index) const;
};

class HotTablePage : public engine::Behaviour, public engine::IStoredFieldCallbacks {
public:
    engine::Handle<HotTablePanel> parent;
    rt::Ref<zel::CustomizeData> customizeData;
    engine::Handle<StateRoot> stateRoot;

    EventAgent* Event() const { return agent_.get(); }
    StateRoot* ToggleBtn() const { return stateRoot.get(); }
    void ToggleBtn(StateRoot* tab) { stateRoot = engine::Handle<StateRoot>(tab); }
    rt::Ref<zel::RefType> refType() const;
    // The hot type's name after its last '.'.
    std::string pageType() const;

    // New stored data bound to a new instance of `type`.
    void SetType(const rt::Type* type);
    bool CheckCondition();
    void Init(HotTablePanel* panel);
    // Activates the page, then OnShow; what OnShow throws is logged and
    // the page stays active.
    void Show(rt::Object args);
    virtual void OnShow(rt::Object args);
    void Hide();
    void SetVisible(bool value);
    bool IsVisible() const;
    void OnEvent(const std::string& name);
    void OnFunction(const std::string& name);

    void OnBeforeStore() override {}
    void OnAfterRestore() override;

protected:
    void OnDestroy() override;

private:
    EventAgent::Ptr agent_;
};

}  // namespace BF
