#pragma once
// UIPanelBottom: the shared bottom bar of the UI root, lent to the topmost
// panel whose showBottomState is 0 or more. It stays on the UI root, takes
// the panel's camera and the sorting order just below the panel's bottom
// root, and its state switcher shows the panel's showBottomState. State 1
// hidden (initial), 0 shown. Main thread only.
#include <cstdint>
#include <string>

#include "engine/objects/Component.h"
#include "ui/panels/PanelSeams.h"

namespace engine {
class Canvas;
class RectTransform;
class SceneObject;
}  // namespace engine

namespace BF {

class StateRoot;

class UIPanelBottom : public engine::Behaviour, public IPanelBottom {
public:
    // ---- stored fields
    engine::Handle<engine::Canvas> canvas;
    engine::Handle<StateRoot> stateRoot;

    // ---- run-time state
    engine::Handle<engine::SceneObject> m_Root;
    engine::Handle<engine::RectTransform> rootRect;
    std::string panelType;
    int32_t m_State = 1;

    // IPanelBottom
    void Init() override;
    int state() const override { return m_State; }
    const std::string& panel_type() const override { return panelType; }
    void Show(UIPanelBase& panel) override;
    void Hide() override;

    void SetShow(UIPanelBase& panel);
    void Restore();
    bool isLinkPanel(const std::string& type) const { return m_State != 1 && type == panelType; }
    void OnClosePanel();

protected:
    void OnDestroy() override;
};

}  // namespace BF
