#pragma once
// Tabbed panels whose pages are framework components: a row of tabs (one
// state switcher per page, grouped by a StateToggle on the panel's object)
// over pages that show one at a time. The panel opens on the page its show
// argument names (a TablePanel::ShowData) or on the page it showed last.
// Each page's initialisation sequence (TablePage::OnInit) advances one step
// per frame, stepped by its panel, and leaves the page Inited. Both classes
// are abstract bases. Main thread only.
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/Collections.h"
#include "runtime/Routine.h"
#include "ui/panels/UIPanelBase.h"
#include "ui/states/StateRoot.h"
#include "ui/states/StateToggle.h"

namespace BF {

class TablePage;

// One entry of a panel's page list.
class PageData final : public rt::Instance {
public:
    engine::Handle<engine::Component> page;
    // The page when it is a TablePage; none otherwise.
    TablePage* Get() const;
    void Set(engine::Component* value) { page = engine::Handle<engine::Component>(value); }
};

class TablePanel : public UIPanelBase {
public:
    // The opening request, passed as the panel's show argument.
    class ShowData final : public rt::Instance {
    public:
        std::string showPage;          // the page type to open; empty: by index
        int32_t showPageIndex = 0;     // the page to open when showPage is empty
        rt::ArrayOf<rt::Object> args;  // the argument of each page, by page index

        // The argument of page `index`; none without args, or outside them.
        rt::Object GetArg(int32_t index) const;
        rt::Object GetArg() const { return GetArg(0); }
        // -1 clears every argument; another index inside the args clears that one.
        void ReleaseArg(int32_t index);
    };

    rt::Ref<PageData> Current;
    engine::Handle<StateToggle> stateToggle;
    std::string CurrentShow;
    rt::Ref<ShowData> showData;

    const std::string& CurrentPage() const noexcept { return CurrentShow; }
    void CurrentPage(std::string value) { CurrentShow = std::move(value); }
    rt::ListOf<rt::Ref<PageData>>& GetPageList() { return PageList; }
    // Shows the page of that type (ShowPage).
    void Show(const std::string& pageType, rt::Object args) { ShowPage(pageType, std::move(args)); }
    using UIPanelBase::Show;
    // The first page that is a T; null when none is.
    template <class T>
    T* Get() const {
        for (size_t i = 0; i < PageList.Count(); ++i)
            if (PageList[i])
                if (T* t = dynamic_cast<T*>(PageList[i]->page.get())) return t;
        return nullptr;
    }
    // The pages whose initialisation sequence still runs.
    size_t InitsRunning() const noexcept { return inits_.size(); }

    virtual bool OnPreChange(TablePage* page) { return true; }
    // The default tab switch: the page of that tab is shown without argument.
    virtual void OnSelectChange(StateRoot* tab, int32_t index);
    virtual void OnShowPage(TablePage* page) {}
    virtual void OnHidePage(TablePage* page) {}

    // Stored, in tab order.
    rt::ListOf<rt::Ref<PageData>> PageList = rt::ListOf<rt::Ref<PageData>>::New();

protected:
    void OnInit() override;
    void OnShow(rt::Object args) override;
    void OnHide() override;
    void Update() override;
    void BeginShow(const rt::Object& args);
    void ShowPage(const std::string& pageType, rt::Object args);

private:
    TablePage* PageAt(int32_t index) const;
    std::vector<rt::Routine> inits_;
};

class TablePage : public engine::Behaviour {
public:
    enum class State : int32_t { Initing = 0, Inited = 1, Showed = 2, Hide = 3 };

    engine::Handle<TablePanel> parent;
    engine::Handle<StateRoot> stateRoot;
    State state = State::Initing;

    StateRoot* ToggleBtn() const { return stateRoot.get(); }
    void ToggleBtn(StateRoot* tab) { stateRoot = engine::Handle<StateRoot>(tab); }

    // The page's type; by default the name of its object.
    virtual std::string pageType() const;
    virtual void OnInitSync() {}
    // The page's resumable initialisation; by default it deactivates the
    // page's object and ends.
    virtual rt::Routine OnInit();
    // From Inited or Showed: Hide, OnHide, the object deactivated.
    virtual void Hide();
    virtual void OnShow(rt::Object args) {}
    virtual void OnHide() { state = State::Hide; }

    // From Inited or Hide: Showed, the object activated, OnShow.
    void Show(rt::Object args);
    // The initialisation sequence: parent, OnInitSync, OnInit one step at a
    // time, then Inited.
    rt::Routine Init(TablePanel* panel);
};

}  // namespace BF
