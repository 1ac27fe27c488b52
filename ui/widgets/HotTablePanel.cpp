/*
 * Runs a tabbed panel whose pages take their behaviour from hot instances. Opening, refreshing and
 * tab clicks all lead into ShowPage, which picks one page, hides the others, records the choice in
 * Current and CurrentShow, and then hands the page its argument. Tabs and pages are matched by
 * index, while pages are requested by type name. Hot calls can destroy the panel or a page, so
 * handles are checked again after many of them.
 */
#include "ui/widgets/HotTablePanel.h"

#include <algorithm>
#include <exception>

#include "app/host/App.h"
#include "core/log/Log.h"
#include "engine/log/Report.h"
#include "engine/objects/SceneObject.h"
#include "ui/widgets/HotListItem.h"

namespace BF {

namespace {
// "Game.UI.BagPage" gives "BagPage"; a name without a dot comes back whole.
std::string AfterLastDot(const std::string& s) {
    const size_t dot = s.rfind('.');
    return dot == std::string::npos ? s : s.substr(dot + 1);
}
// Null and values that are not bool count as false, so a hot method that returns nothing answers
// no.
bool AsBool(const rt::Object& o) {
    return !o.IsNull() && o.Is<bool>() && o.As<bool>();
}
}  // namespace

// ---- panel -------------------------------------------------------------------

HotTablePage* HotTablePanel::PageAt(int32_t index) const {
    if (index < 0 || size_t(index) >= PageList.Count() || !PageList[size_t(index)]) return nullptr;
    return PageList[size_t(index)]->Get();
}

void HotTablePanel::OnInit() {
    UIHotPanel::OnInit();
    stateToggleInfo = rt::New<StateToggleInfo>();
    // The header has no increment because RemoveAt moves the next entry into slot i. Removing
    // empty entries keeps them from shifting page indexes against tab indexes.
    for (size_t i = 0; i < PageList.Count();) {
        HotTablePage* page = PageList[i] ? PageList[i]->Get() : nullptr;
        if (!page) {
            Log::Error("{0} Type Page index:{1} Null!", panelType, int32_t(i));
            PageList.Raw()->RemoveAt(i);
            continue;
        }
        page->parent = engine::Handle<HotTablePanel>(this);
        page->Init(this);
        // Init runs hot code that may destroy the page, so its tab is read only if the page is
        // still alive.
        if (engine::IsAlive(page)) stateToggleInfo->list.emplace_back(page->ToggleBtn());
        ++i;
    }
    // The callbacks hold a handle, not a bare pointer: once the panel is gone, a selection does
    // nothing and a pre-change is refused.
    engine::Handle<HotTablePanel> self(this);
    stateToggleInfo->OnSelectChange = [self](StateRoot* tab, int32_t index) {
        if (self) self->HandleSwitchPage(tab, index);
    };
    stateToggleInfo->OnPreChange = [self](StateRoot*, int32_t index) {
        return self && self->OnPreChange(self->PageAt(index));
    };
    stateToggleInfo->Init();
}

bool HotTablePanel::OnPreChange(HotTablePage* page) {
    rt::Ref<zel::RefType> h = refType();
    // Without a hot object every change is allowed; with one, only a returned true allows it.
    if (!h) return true;
    return AsBool(h->InvokeMethodReturn("OnPreChange", engine::Box(page)));
}

void HotTablePanel::HandleSwitchPage(StateRoot* tab, int32_t index) {
    HotTablePage* page = PageAt(index);
    if (!tab || !page) return;
    if (tab->CurrentState() != 0)
        ShowPage(page->pageType(), showData ? rt::Object(showData) : rt::Object());
    else
        OnHidePage(page);
}

void HotTablePanel::BeginShow(const rt::Object& args) {
    // Cleared first so that arguments of another kind cannot leave the previous opening's data in
    // use. CurrentShow is kept, so such an opening goes to the page it already names.
    showData = nullptr;
    if (!args.Is<rt::Ref<TablePanel::ShowData>>()) return;
    showData = args.As<rt::Ref<TablePanel::ShowData>>();
    if (!showData) return;
    if (!showData->showPage.empty()) {
        CurrentShow = showData->showPage;
    } else if (PageList.Count() > 0) {
        // With three pages, index 7 becomes 2 and -1 becomes 0. The count check above keeps the
        // upper bound from falling below the lower one.
        const int32_t i = std::clamp(showData->showPageIndex, 0, int32_t(PageList.Count()) - 1);
        if (HotTablePage* page = PageAt(i)) CurrentShow = page->pageType();
    }
}

void HotTablePanel::OnShow(rt::Object args) {
    BeginShow(args);
    engine::Handle<HotTablePanel> self(this);
    UIHotPanel::OnShow(args);  // the hot "Show"
    if (self) ShowPage(CurrentShow, std::move(args));
}

void HotTablePanel::OnRefresh(rt::Object p) {
    BeginShow(p);
    engine::Handle<HotTablePanel> self(this);
    UIHotPanel::OnRefresh(p);  // the hot "Refresh"
    if (self) ShowPage(CurrentShow, std::move(p));
}

void HotTablePanel::ShowPage(std::string pageType, rt::Object args) {
    pageType = AfterLastDot(pageType);
    if (PageList.Count() == 0) return;
    // Works on a copy of the entries, since the hot calls below could change PageList while chosen
    // and i still index into it.
    std::vector<rt::Ref<HotPageData>> entries;
    for (size_t i = 0; i < PageList.Count(); ++i) entries.push_back(PageList[i]);
    auto defaultPage = [&]() -> int32_t {
        for (size_t i = 0; i < entries.size(); ++i)
            if (HotTablePage* p = entries[i] ? entries[i]->Get() : nullptr; p && p->CheckCondition())
                return int32_t(i);
        return -1;
    };
    auto hide = [](HotTablePage* p) {
        if (StateRoot* tab = p->ToggleBtn()) tab->SetCurrentState(0, false);
        if (engine::IsAlive(p)) p->Hide();
    };
    int32_t chosen = -1;
    for (size_t i = 0; i < entries.size(); ++i) {
        HotTablePage* page = entries[i] ? entries[i]->Get() : nullptr;
        if (!page) continue;
        // Takes the first page of the requested type and hides the rest. Example: pages A, B, C
        // with B requested, B's condition false and A's true. A is hidden at 0, B sets chosen to 0
        // and is hidden, C is hidden, and A is then shown again below. Had C been the fallback,
        // the index test would have spared it from hiding.
        if (page->pageType() != pageType || chosen >= 0) {
            if (int32_t(i) != chosen) hide(page);
            continue;
        }
        if (page->CheckCondition()) {
            chosen = int32_t(i);
        } else {
            chosen = defaultPage();
            hide(page);
            // A fallback found earlier in the list was hidden already: its tab and page come back below.
        }
    }
    // Reached when no page has the requested type or no condition holds; the first page is then
    // shown whatever its condition says.
    if (chosen < 0) chosen = 0;
    HotTablePage* page = entries[size_t(chosen)] ? entries[size_t(chosen)]->Get() : nullptr;
    if (!page) return;
    // Stores the page really shown, which after a fallback differs from the one requested.
    CurrentShow = page->pageType();
    Current = entries[size_t(chosen)];
    if (StateRoot* tab = page->ToggleBtn()) tab->SetCurrentState(1, false);
    engine::Handle<HotTablePage> keep(page);
    OnShowPage(page);
    if (!keep) return;
    rt::Object arg = args;
    // With show data present, the page's own argument replaces args. The index is searched in the
    // live PageList, as OnShowPage may have changed it; an entry no longer found gives -1, clamped
    // to 0.
    if (showData) {
        int32_t index = -1;
        for (size_t i = 0; i < PageList.Count(); ++i)
            if (PageList[i].get() == Current.get()) index = int32_t(i);
        arg = showData->GetArg(std::clamp(index, 0, std::max(0, int32_t(PageList.Count()) - 1)));
    }
    page->Show(std::move(arg));
}

void HotTablePanel::ShowType(int32_t index, rt::Object args) {
    if (HotTablePage* page = PageAt(index))
        ShowPage(page->pageType(), std::move(args));
    else
        Log::Error("{0} ShowType: no page at index {1}", panelType, index);
}

void HotTablePanel::OnHide() {
    if (Current) {
        // Unless the last page is to be kept, the next opening without show data starts at the
        // first page again.
        if (!isSaveLastPage)
            if (HotTablePage* first = PageAt(0)) CurrentShow = first->pageType();
        HotTablePage* page = Current->Get();
        // Cleared before Hide, so hot code running there already sees no current page.
        Current = nullptr;
        if (page) page->Hide();
    }
    UIHotPanel::OnHide();
}

void HotTablePanel::OnShowPage(HotTablePage* page) {
    if (auto h = refType()) h->InvokeMethod("OnShowPage", engine::Box(page));
}

void HotTablePanel::OnHidePage(HotTablePage* page) {
    if (auto h = refType()) h->InvokeMethod("OnHidePage", engine::Box(page));
}

// Expects the short name: unlike ShowPage, this does not cut the text at its last dot.
rt::Ref<HotPageData> HotTablePanel::Get(const std::string& type) const {
    for (size_t i = 0; i < PageList.Count(); ++i)
        if (HotTablePage* p = PageList[i] ? PageList[i]->Get() : nullptr; p && p->pageType() == type)
            return PageList[i];
    return nullptr;
}

engine::RectTransform* HotTablePanel::GetToggleByIndex(int32_t index) const {
    if (!stateToggleInfo || index < 0 || size_t(index) >= stateToggleInfo->list.size()) return nullptr;
    StateRoot* tab = stateToggleInfo->list[size_t(index)].get();
    return tab ? dynamic_cast<engine::RectTransform*>(tab->transform()) : nullptr;
}

// ---- page --------------------------------------------------------------------

rt::Ref<zel::RefType> HotTablePage::refType() const {
    return HotCalls::Handle(customizeData, const_cast<HotTablePage*>(this));
}

std::string HotTablePage::pageType() const {
    if (!customizeData) return {};
    return AfterLastDot(customizeData->typeName);
}

void HotTablePage::SetType(const rt::Type* type) {
    if (!type) {
        Log::Error("HotTablePage {0}: SetType of no type", name());
        return;
    }
    // The old record is shut down before it is replaced, as nothing here refers to it afterwards.
    if (customizeData) customizeData->OnDestroy();
    customizeData = rt::New<zel::CustomizeData>();
    customizeData->typeName = type->FullName();
    HotCalls::Create(customizeData, this);
}

bool HotTablePage::CheckCondition() {
    rt::Ref<zel::RefType> h = refType();
    return h && AsBool(h->InvokeMethodReturn("CheckCondition", std::span<const rt::Object>()));
}

void HotTablePage::Init(HotTablePanel* panel) {
    parent = engine::Handle<HotTablePanel>(panel);
    engine::Handle<HotTablePage> self(this);
    // Pages start inactive, and this happens before the hot "Init". Deactivation may itself
    // destroy the page, hence the check that follows.
    sceneObject()->SetActive(false);
    if (!self) return;
    if (auto h = refType()) h->InvokeMethod("Init", engine::Box(this));
}

void HotTablePage::Show(rt::Object args) {
    sceneObject()->SetActive(true);
    try {
        OnShow(std::move(args));
    } catch (...) {
        engine::ReportError("HotTablePage {0}: Show threw", name());
        engine::ReportException(std::current_exception());
    }
}

void HotTablePage::OnShow(rt::Object args) {
    // One agent serves the page: the first show creates it, and later shows release it for reuse.
    if (agent_)
        agent_->Release();
    else
        agent_ = EventAgent::Create();
    if (auto h = refType()) h->InvokeMethod("Show", args);
}

void HotTablePage::Hide() {
    // ShowPage hides every page it did not choose, so this test keeps the hot "Hide" from running
    // on pages that are already inactive.
    if (!sceneObject()->activeSelf()) return;
    if (agent_) agent_->Release();
    engine::Handle<HotTablePage> self(this);
    if (auto h = refType()) h->InvokeMethod("Hide", std::span<const rt::Object>());
    // Deactivated only after the hot "Hide", which therefore still runs on an active page and may
    // destroy it.
    if (self) sceneObject()->SetActive(false);
}

// Changes only the tab's state; the page's object and its hot instance are not touched.
void HotTablePage::SetVisible(bool value) {
    StateRoot* tab = ToggleBtn();
    if (tab && tab->CurrentState() != (value ? 1 : 0)) tab->SetCurrentState(value ? 1 : 0, false);
}

bool HotTablePage::IsVisible() const {
    StateRoot* tab = ToggleBtn();
    return tab && tab->CurrentState() != 0;
}

void HotTablePage::OnEvent(const std::string& n) {
    if (auto h = refType()) h->InvokeMethod("OnEvent", n);
}

void HotTablePage::OnFunction(const std::string& n) {
    if (auto h = refType()) h->InvokeMethod(n, std::span<const rt::Object>());
}

void HotTablePage::OnAfterRestore() {
    HotCalls::Create(customizeData, this);
}

void HotTablePage::OnDestroy() {
    EventAgent::Recycle(agent_);
    // The agent is recycled in either case, but without an App both the hot "Destroy" and the
    // release of the record are skipped.
    if (!App::my()) return;
    rt::Ref<zel::RefType> h = customizeData ? customizeData->refType() : nullptr;
    if (h) {
        if (const rt::MethodInfo* m = h->TryGetMethod("Destroy")) {
            // A throw is caught and logged here so that the release below still happens.
            try {
                m->Invoke(h->Instance(), std::span<const rt::Object>());
            } catch (...) {
                Log::Error("tablePage:{0} OnDestroy Error!", name());
                Log::Exception(std::current_exception());
            }
        } else {
            Log::Error("type:{0} method:{1} not find!", h->FullName(), "Destroy");
        }
    }
    HotCalls::Release(customizeData);
}

}  // namespace BF
