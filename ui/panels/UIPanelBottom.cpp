/*
 * Lends the bar to one panel at a time: Show takes the camera and order from the panel, wakes the
 * bar's object and lets SetShow pick the look, while Hide and Restore switch the object off. The
 * panel is remembered by its type string and not by pointer, so OnClosePanel asks UISystem for it
 * again and does nothing when the type is no longer found.
 */
#include "ui/panels/UIPanelBottom.h"

#include "app/host/App.h"
#include "core/log/Log.h"
#include "engine/loop/Application.h"
#include "engine/objects/RectTransform.h"
#include "engine/objects/SceneObject.h"
#include "engine/ui/canvas/Canvas.h"
#include "ui/panels/UIPanelBase.h"
#include "ui/panels/UISystem.h"
#include "ui/states/StateRoot.h"

namespace BF {

void UIPanelBottom::Init() {
    m_Root = sceneObject();
    rootRect = dynamic_cast<engine::RectTransform*>(transform());
    sceneObject()->SetActive(false);
    m_State = 1;
}

void UIPanelBottom::Show(UIPanelBase& panel) {
    panelType = panel.panelType;
    if (engine::Canvas* c = canvas.get()) {
        if (engine::Canvas* pc = panel.canvas()) c->worldCamera(pc->worldCamera());
        // A bottom root at order 50 gives the bar 49. A panel without one leaves the bar at its
        // last order.
        if (engine::Canvas* bottom = panel.panelBottomRoot()) c->sortingOrder(bottom->sortingOrder() - 1);
    }
    if (engine::RectTransform* r = rootRect.get()) {
        r->localScale(engine::Vector3::one());
        r->localPosition(engine::Vector3{});
        r->anchorMin({0, 0});
        r->anchorMax({1, 1});
        r->offsetMin({0, 0});
        r->offsetMax({0, 0});
    }
    // When the bar passes from one panel straight to another, its object is already active and is
    // left alone.
    if (m_State == 1) {
        if (engine::SceneObject* go = m_Root.get()) go->SetActive(true);
        m_State = 0;
    }
    SetShow(panel);
}

void UIPanelBottom::SetShow(UIPanelBase& panel) {
    if (StateRoot* s = stateRoot.get()) s->CurrentState(panel.showBottomState);
}

void UIPanelBottom::Hide() {
    // UISystem may ask for this each frame without an owner; the test makes repeats free.
    if (m_State != 0) return;
    m_State = 1;
    panelType.clear();
    if (engine::SceneObject* go = m_Root.get()) go->SetActive(false);
}

void UIPanelBottom::Restore() {
    if (engine::SceneObject* go = m_Root.get()) go->SetActive(false);
    m_State = 1;
}

void UIPanelBottom::OnClosePanel() {
    UISystem* ui = UISystem::instance();
    if (UIPanelBase* p = ui && !panelType.empty() ? ui->GetByType(panelType) : nullptr) p->Hide(true);
}

void UIPanelBottom::OnDestroy() {
    if (!App::isQuit() && !engine::Application::isQuitRequested()) Log::Error("UIPanelBottom OnDestroy!!!");
}

}  // namespace BF
