/*
 * Opens a panel on one page at a time and keeps the tabs in step with it. OnInit wires the tabs to
 * the pages and starts the pages' initialisation, which Update then carries on. Opening by
 * argument (OnShow) and by tab (OnSelectChange) both end in ShowPage, which hides the other pages
 * before it shows the chosen one. CurrentShow outlives Current: hiding the panel clears Current
 * but leaves the page type for the next opening.
 */
#include "ui/widgets/TablePanel.h"

#include <algorithm>
#include <exception>

#include "core/log/Log.h"
#include "core/util/UtilityValue.h"
#include "engine/objects/SceneObject.h"

namespace BF {

TablePage* PageData::Get() const {
    return dynamic_cast<TablePage*>(page.get());
}

rt::Object TablePanel::ShowData::GetArg(int32_t index) const {
    if (!args || index < 0 || size_t(index) >= args.Count()) return {};
    return args[size_t(index)];
}

void TablePanel::ShowData::ReleaseArg(int32_t index) {
    if (index == -1) {
        args = rt::ArrayOf<rt::Object>();
        return;
    }
    if (args && index >= 0 && size_t(index) < args.Count()) args.Set(size_t(index), rt::Object());
}

TablePage* TablePanel::PageAt(int32_t index) const {
    if (index < 0 || size_t(index) >= PageList.Count() || !PageList[size_t(index)]) return nullptr;
    return PageList[size_t(index)]->Get();
}

void TablePanel::OnInit() {
    StateToggle* toggle = GetComponent<StateToggle>();
    if (!toggle) toggle = sceneObject()->AddComponent<StateToggle>();
    stateToggle = engine::Handle<StateToggle>(toggle);
    toggle->startSelect = -1;
    toggle->enabled(false);
    for (size_t i = 0; i < PageList.Count();) {
        TablePage* page = PageList[i] ? PageList[i]->Get() : nullptr;
        if (!page) {
            // Removing the entry leaves i in place, because the next one slides into it. The
            // logged index counts in the list as already shortened: with entries 0 and 1 both
            // empty, index 0 is logged twice.
            Log::Error("{0} Type Page index:{1} Null!", panelType, int32_t(i));
            PageList.Raw()->RemoveAt(i);
            continue;
        }
        page->parent = engine::Handle<TablePanel>(this);
        // The first step runs here, and only a sequence with steps left goes on to Update. The
        // default OnInit has none, so such a page is Inited before this loop moves on.
        rt::Routine seq = page->Init(this);
        if (Utility::SafeMoveNext(seq)) inits_.push_back(std::move(seq));
        if (engine::IsAlive(page)) page->sceneObject()->SetActive(false);
        if (engine::IsAlive(page) && page->ToggleBtn()) toggle->AddStateRoot(page->ToggleBtn());
        ++i;
    }
    // The callbacks hold a handle instead of `this`, so a toggle that outlives the panel finds it
    // empty and does not call into it.
    engine::Handle<TablePanel> self(this);
    toggle->OnSelectChange = [self](StateRoot* tab, int32_t index) {
        if (self) self->OnSelectChange(tab, index);
    };
    toggle->OnPreChange = [self](StateRoot*, int32_t index) {
        return self ? self->OnPreChange(self->PageAt(index)) : false;
    };
    toggle->Init();
}

void TablePanel::Update() {
    for (size_t i = 0; i < inits_.size();) {
        if (Utility::SafeMoveNext(inits_[i]))
            ++i;
        else
            inits_.erase(inits_.begin() + ptrdiff_t(i));
    }
}

// The empty argument counts only while showData is null; otherwise ShowPage takes the page's
// argument from the opening request.
void TablePanel::OnSelectChange(StateRoot*, int32_t index) {
    if (TablePage* page = PageAt(index)) ShowPage(page->pageType(), {});
}

void TablePanel::BeginShow(const rt::Object& args) {
    // Cleared first, so that arguments of an earlier opening do not reach the pages of this one.
    showData = nullptr;
    if (!args.Is<rt::Ref<ShowData>>()) return;
    showData = args.As<rt::Ref<ShowData>>();
    if (!showData) return;
    if (!showData->showPage.empty()) {
        CurrentShow = showData->showPage;
    } else if (PageList.Count() > 0) {
        // The clamp needs a list that is not empty, or its upper bound would be -1, below the
        // lower one. With three pages, index 5 opens page 2 and index -4 opens page 0.
        const int32_t i = std::clamp(showData->showPageIndex, 0, int32_t(PageList.Count()) - 1);
        if (TablePage* page = PageAt(i)) CurrentShow = page->pageType();
    }
}

void TablePanel::OnShow(rt::Object args) {
    BeginShow(args);
    ShowPage(CurrentShow, std::move(args));
}

// With no page of that type the others are still hidden, Current becomes null and CurrentShow
// keeps its value. When two pages share a type, the first is shown and the second hidden.
void TablePanel::ShowPage(const std::string& pageType, rt::Object args) {
    if (PageList.Count() == 0) return;
    TablePage* chosen = nullptr;
    int32_t chosenIndex = -1;
    // A copy of the entries: a page's hide may change the list.
    std::vector<rt::Ref<PageData>> entries;
    for (size_t i = 0; i < PageList.Count(); ++i) entries.push_back(PageList[i]);
    for (size_t i = 0; i < entries.size(); ++i) {
        TablePage* page = entries[i] ? entries[i]->Get() : nullptr;
        if (!page) continue;
        if (!chosen && page->pageType() == pageType) {
            chosen = page;
            chosenIndex = int32_t(i);
            continue;
        }
        if (StateRoot* tab = page->ToggleBtn(); tab && tab->CurrentState() != 0)
            tab->SetCurrentState(0, true);
        if (engine::IsAlive(page)) page->Hide();
    }
    if (!chosen || !engine::IsAlive(chosen)) {
        Current = nullptr;
        return;
    }
    CurrentShow = chosen->pageType();
    Current = entries[size_t(chosenIndex)];
    if (StateRoot* tab = chosen->ToggleBtn()) tab->SetCurrentState(1, false);
    // OnShowPage may destroy the page, so the handle is tested before Show.
    engine::Handle<TablePage> keep(chosen);
    OnShowPage(chosen);
    if (!keep) return;
    rt::Object arg = showData ? showData->GetArg(chosenIndex) : args;
    chosen->Show(std::move(arg));
}

void TablePanel::OnHide() {
    if (!Current) return;
    TablePage* page = Current->Get();
    if (page) CurrentShow = page->pageType();
    // Cleared before the page hides, so code run by Hide already finds no current page.
    Current = nullptr;
    if (page) page->Hide();
}

std::string TablePage::pageType() const {
    return sceneObject() ? sceneObject()->name() : std::string();
}

rt::Routine TablePage::OnInit() {
    sceneObject()->SetActive(false);
    co_return;
}

void TablePage::Show(rt::Object args) {
    // A page still Initing ignores the request, and so does one already Showed, so OnShow runs
    // once per showing.
    if (state != State::Inited && state != State::Hide) return;
    state = State::Showed;
    sceneObject()->SetActive(true);
    OnShow(std::move(args));
}

void TablePage::Hide() {
    if (state != State::Inited && state != State::Showed) return;
    // Set before OnHide, so a nested Hide from there returns at once.
    state = State::Hide;
    engine::Handle<TablePage> keep(this);
    OnHide();
    if (keep) sceneObject()->SetActive(false);
}

rt::Routine TablePage::Init(TablePanel* panel) {
    engine::Handle<TablePage> self(this);
    parent = engine::Handle<TablePanel>(panel);
    OnInitSync();
    rt::Routine inner = OnInit();
    // The page can be destroyed between two frames or by its own step, hence the test before each
    // step and again before the state is written.
    while (self && Utility::SafeMoveNext(inner)) {
        co_yield nullptr;
    }
    if (self) self->state = State::Inited;
}

}  // namespace BF
