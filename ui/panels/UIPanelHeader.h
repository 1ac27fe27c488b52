#pragma once
// UIPanelHeader: the shared header bar of the UI root, lent to the topmost
// panel that lists header parts. It stays on the UI root and only takes the
// panel's camera and the sorting order just above the panel's head root.
// Its parts are matched by name against the panel's entries; unnamed parts
// hide. State 1 hidden (initial), 0 shown; Hide leaves the bar shown but
// serving none, so the next Show matches the parts again. Main thread only.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/objects/Component.h"
#include "runtime/Collections.h"
#include "ui/panels/HeaderPart.h"
#include "ui/panels/PanelSeams.h"

namespace engine {
class Canvas;
class RectTransform;
class SceneObject;
class Text;
}  // namespace engine

namespace BF {

class UIPanelHeader : public engine::Behaviour, public IPanelHeader {
public:
    // ---- stored fields
    engine::Handle<engine::Canvas> canvas;
    engine::Handle<engine::Text> panelName;  // optional title label

    // ---- run-time state
    engine::Handle<engine::SceneObject> m_Root;
    engine::Handle<engine::RectTransform> rootRect;
    std::vector<engine::Handle<HeaderPart>> headerPart;
    std::string panelType;
    int32_t m_State = 1;

    // IPanelHeader
    void Init() override;
    int state() const override { return m_State; }
    const std::string& panel_type() const override { return panelType; }
    void Show(UIPanelBase& panel) override;
    void Hide() override;
    void OnHideEnd() override;
    bool OnEscapeKey() override;
    IHeaderPart* Find(const std::string& partName) override { return FindPart(partName); }

    HeaderPart* FindPart(const std::string& partName) const;
    void SetShow(const rt::ListOf<rt::Ref<PanelHeaderEntry>>& headers);
    void Release() { OnHideEnd(); }
    void Restore();
    UIPanelBase* currentPanel() const;
    bool isLinkPanel(const std::string& type) const;
    void OnClosePanel();
    void ForEach(const std::function<void(HeaderPart*)>& action) const;
    void ForEach(const std::function<bool(HeaderPart*)>& predicate) const;

    // The first entry naming `type`, or null.
    static PanelHeaderEntry* Find(const rt::ListOf<rt::Ref<PanelHeaderEntry>>& headers,
                                  const std::string& type);

private:
    // Runs one part's step; what it throws is logged and the others go on.
    static void Guard(HeaderPart* part, const char* what, const std::function<void()>& step);
};

}  // namespace BF
