/*
 * Serves one panel's header requests with a fixed set of parts collected once in Init. Show takes
 * camera and order from the panel, wakes the bar and passes the entries to SetShow, which shows or
 * hides each part by name. An empty panelType means that no panel is served, and m_State tells
 * whether the bar has to be woken again. Calls into the parts go through Guard, so one failing
 * part does not stop the others.
 */
#include "ui/panels/UIPanelHeader.h"

#include <exception>

#include "core/log/Log.h"
#include "engine/objects/RectTransform.h"
#include "engine/objects/SceneObject.h"
#include "engine/ui/canvas/Canvas.h"
#include "engine/ui/layout/Text.h"
#include "ui/panels/UIPanelBase.h"
#include "ui/panels/UISystem.h"

namespace BF {

namespace {

// Stretches a bar's rectangle over its parent, at scale 1 and position 0.
void Stretch(engine::RectTransform* r) {
    if (!r) return;
    r->localScale(engine::Vector3::one());
    r->localPosition(engine::Vector3{});
    r->anchorMin({0, 0});
    r->anchorMax({1, 1});
    r->offsetMin({0, 0});
    r->offsetMax({0, 0});
}

}  // namespace

void UIPanelHeader::Guard(HeaderPart* part, const char* what, const std::function<void()>& step) {
    try {
        step();
    } catch (...) {
        // A null part is logged with an empty type name.
        Log::Error("UIPanelHeader part {0} {1} failed", part ? part->type : std::string(), what);
        Log::Exception(std::current_exception());
    }
}

void UIPanelHeader::Init() {
    m_Root = sceneObject();
    rootRect = dynamic_cast<engine::RectTransform*>(transform());
    sceneObject()->SetActive(false);
    m_State = 1;
    // The search includes inactive objects. All handles are stored before the first part's Init
    // runs, so a part can already look up its siblings through the header.
    std::vector<HeaderPart*> parts;
    sceneObject()->GetComponentsInChildren(parts, true);
    headerPart.clear();
    for (HeaderPart* p : parts) headerPart.emplace_back(p);
    for (HeaderPart* p : parts)
        if (p) Guard(p, "Init", [&] { p->Init(this); });
}

void UIPanelHeader::Show(UIPanelBase& panel) {
    if (engine::Text* label = panelName.get()) label->SetText(panel.panelName);
    panelType = panel.panelType;
    if (engine::Canvas* c = canvas.get()) {
        if (engine::Canvas* pc = panel.canvas()) c->worldCamera(pc->worldCamera());
        // A head root at order 20 puts the bar at 21; without a head root the last order stays.
        if (engine::Canvas* head = panel.panelHeadRoot()) c->sortingOrder(head->sortingOrder() + 1);
    }
    Stretch(rootRect.get());
    if (m_State == 1) {
        if (engine::SceneObject* go = m_Root.get()) go->SetActive(true);
        m_State = 0;
    }
    SetShow(panel.headers);
}

PanelHeaderEntry* UIPanelHeader::Find(const rt::ListOf<rt::Ref<PanelHeaderEntry>>& headers,
                                      const std::string& type) {
    for (size_t i = 0; i < headers.Count(); ++i)
        if (PanelHeaderEntry* e = headers[i].get(); e && e->partName == type) return e;
    return nullptr;
}

HeaderPart* UIPanelHeader::FindPart(const std::string& partName) const {
    for (size_t i = 0; i < headerPart.size(); ++i)
        if (HeaderPart* p = headerPart[i].get(); p && p->type == partName) return p;
    return nullptr;
}

void UIPanelHeader::SetShow(const rt::ListOf<rt::Ref<PanelHeaderEntry>>& headers) {
    for (size_t i = 0; i < headerPart.size(); ++i) {
        HeaderPart* part = headerPart[i].get();
        if (!part) continue;
        // Held here, so a part that edits the panel's list keeps its entry.
        rt::Ref<PanelHeaderEntry> entry;
        // The first entry naming the part wins; a later duplicate is ignored.
        for (size_t k = 0; k < headers.Count() && !entry; ++k)
            if (headers[k] && headers[k]->partName == part->type) entry = headers[k];
        if (entry && entry->isActive) {
            // Cleared before the call, so a refresh the part asks for while showing is not lost.
            entry->isNeedRefresh = false;
            Guard(part, "Show", [&] { part->Show(*entry); });
        } else {
            Guard(part, "Hide", [&] { part->Hide(); });
        }
    }
}

void UIPanelHeader::Hide() {
    // UISystem calls this on every frame without an owner, so a bar that serves nobody returns at
    // once. m_State stays 0, and the emptied panelType is what makes the next owner differ and get
    // a full Show.
    if (panelType.empty()) return;
    panelType.clear();
    ForEach([](HeaderPart* p) { Guard(p, "Hide", [&] { p->Hide(); }); });
}

void UIPanelHeader::OnHideEnd() {
    // The parts are released here and not just hidden. The state goes back to 1 while the object
    // keeps its activity; Restore adds the switch-off.
    panelType.clear();
    ForEach([](HeaderPart* p) { Guard(p, "Release", [&] { p->Release(); }); });
    m_State = 1;
}

void UIPanelHeader::Restore() {
    OnHideEnd();
    if (engine::SceneObject* go = m_Root.get()) go->SetActive(false);
}

UIPanelBase* UIPanelHeader::currentPanel() const {
    UISystem* ui = UISystem::instance();
    return ui && !panelType.empty() ? ui->GetByType(panelType) : nullptr;
}

bool UIPanelHeader::isLinkPanel(const std::string& type) const {
    if (m_State == 1) return false;
    return type == panelType;
}

void UIPanelHeader::OnClosePanel() {
    if (UIPanelBase* p = currentPanel()) p->Hide(true);
}

bool UIPanelHeader::OnEscapeKey() {
    // Parts are asked in the order in which Init found them, and just those in state 2. The first
    // to return true ends the search; one that throws counts as not having taken the key, so the
    // next is asked.
    for (size_t i = 0; i < headerPart.size(); ++i) {
        HeaderPart* p = headerPart[i].get();
        if (!p || p->state != 2) continue;
        bool taken = false;
        Guard(p, "OnEscapeKey", [&] { taken = p->OnEscapeKey(); });
        if (taken) return true;
    }
    return false;
}

void UIPanelHeader::ForEach(const std::function<void(HeaderPart*)>& action) const {
    for (size_t i = 0; i < headerPart.size(); ++i)
        if (HeaderPart* p = headerPart[i].get()) action(p);
}

void UIPanelHeader::ForEach(const std::function<bool(HeaderPart*)>& predicate) const {
    // Stops at the first part for which the predicate returns false; dead handles are skipped.
    for (size_t i = 0; i < headerPart.size(); ++i)
        if (HeaderPart* p = headerPart[i].get(); p && !predicate(p)) return;
}

}  // namespace BF
