// The runtime inspector panel: it prepares the shared pickers on init, shows
// its hierarchy view with the panel and releases the pickers when it goes.
#include <gtest/gtest.h>

#include "PanelTestPanels.h"
#include "engine/inspector/RuntimeInspector.h"
#include "engine/objects/SceneObject.h"
#include "engine/objects/Transform.h"
#include "ui/panels/UIRuntimeInspectorPanel.h"

namespace {

using namespace engine::inspector;

class InspectorPanels : public paneltest::PanelTest {};

// Follows one panel through show, hide, show and destroy, with the pickers' use counts showing who
// still needs them.
TEST_F(InspectorPanels, ShowHideAndReleaseDriveTheViewsAndPickers) {
    ui.Start();
    ui.AddPanel<BF::UIRuntimeInspectorPanel>(
        "UIRuntimeInspectorPanel", [](engine::SceneObject& go, BF::UIRuntimeInspectorPanel& p) {
            engine::SceneObject* h = engine::SceneObject::CreateUI("Hierarchy");
            h->transform()->SetParent(go.transform(), false);
            // Starts inactive, so finding it active later proves that showing the panel switched
            // it on.
            h->SetActive(false);
            p.hierarchy = h->AddComponent<RuntimeHierarchy>();
            p.inspector = go.AddComponent<RuntimeInspector>();
            p.hierarchy->connectedInspector = p.inspector.get();
        });
    // Another host keeps the colour picker in use.
    ColorPicker::Prepare();
    ui.ui->ShowPanel("UIRuntimeInspectorPanel", rt::Object(), false);
    auto* p = ui.Panel<BF::UIRuntimeInspectorPanel>("UIRuntimeInspectorPanel");
    ASSERT_NE(p, nullptr);
    ASSERT_NE(p->hierarchy.get(), nullptr);
    // The colour picker counts two uses, the call above and the panel's own; the object picker has
    // just the panel's.
    EXPECT_EQ(ColorPicker::prepareCount(), 2);
    EXPECT_EQ(ObjectReferencePicker::prepareCount(), 1);
    EXPECT_EQ(p->colorPicker.get(), ColorPicker::Instance());
    EXPECT_TRUE(p->hierarchy->sceneObject()->activeSelf());
    EXPECT_FALSE(p->hierarchy->rootNames.empty());
    // The selection reaches the inspector through the connectedInspector link set while the panel
    // was built.
    p->hierarchy->Select(p->sceneObject());
    EXPECT_EQ(p->inspector->inspectedObject.get(), p->sceneObject());

    p->Hide(false);
    EXPECT_FALSE(p->hierarchy->sceneObject()->activeSelf());
    p->Show(rt::Object(), false);
    EXPECT_TRUE(p->hierarchy->sceneObject()->activeSelf());

    ui.ui->DestroyPanel("UIRuntimeInspectorPanel");
    // The results of destroying the panel are read only after a frame has run.
    Frame();
    // The panel gives back one use of each picker: the colour picker goes from 2 to 1 and keeps
    // its instance, the object picker from 1 to 0 and loses it.
    EXPECT_EQ(ColorPicker::prepareCount(), 1);
    EXPECT_NE(ColorPicker::Instance(), nullptr);
    EXPECT_EQ(ObjectReferencePicker::prepareCount(), 0);
    EXPECT_EQ(ObjectReferencePicker::Instance(), nullptr);
    ColorPicker::Release();
    ColorPicker::Release();  // one release too many does nothing
    Frame();
    EXPECT_EQ(ColorPicker::Instance(), nullptr);
    // The surplus release must not take the count below zero.
    EXPECT_EQ(ColorPicker::prepareCount(), 0);
}

}  // namespace
