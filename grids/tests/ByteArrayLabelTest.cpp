// The byte-layer labels: one text per base-layer cell with the byte's value,
// placed at the cell, the labels going back to their pool on every refresh.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "OverlayFixture.h"
#include "engine/objects/SceneObject.h"
#include "engine/objects/Transform.h"
#include "engine/ui/canvas/Canvas.h"
#include "engine/ui/layout/Text.h"
#include "grids/diamond/ByteArrayLabel.h"
#include "grids/diamond/DiamondGrids.h"

namespace {

using engine::SceneObject;
using engine::Vector3;

class ByteArrayLabels : public overlaytest::OverlayTest {
protected:
    ByteArrayLabels() {
        grid = SceneObject::Create("grid")->AddComponent<BF::DiamondSceneGrid>();
        grid->CheckGridData();
        grid->gridData->Reset(3, 2);
        SceneObject* go = SceneObject::Create("labels");
        go->transform()->SetParent(grid->transform(), false);
        labels = go->AddComponent<BF::ByteArrayLabel>();
    }
    // The labels in use, in the order they were taken; each is active
    // under the view.
    std::vector<SceneObject*> Shown() const {
        std::vector<SceneObject*> out;
        if (!labels->pools) return out;
        for (int32_t i = 0; i < labels->pools->useds.Count(); ++i) {
            SceneObject* go = labels->pools->useds[i].get();
            EXPECT_TRUE(go->activeSelf());
            EXPECT_EQ(go->transform()->parent(), labels->transform());
            out.push_back(go);
        }
        return out;
    }
    static std::string TextOf(SceneObject* go) { return go->GetComponent<engine::Text>()->GetText(); }

    BF::DiamondSceneGrid* grid = nullptr;
    BF::ByteArrayLabel* labels = nullptr;
};

TEST_F(ByteArrayLabels, TextsAndPlacesFollowTheBytesAndLabelsReturnToThePool) {
    // Made with the component: a canvas on its object and a template text.
    ASSERT_TRUE(labels->canvas);
    EXPECT_EQ(labels->sceneObject()->GetComponent<engine::Canvas>(), labels->canvas.get());
    ASSERT_TRUE(labels->label);
    EXPECT_NE(labels->label->GetComponent<engine::Text>(), nullptr);

    auto bytes = rt::MakeRef<BF::ByteArray>(3, 2);
    bytes->AddRef(1, 0);
    bytes->AddRef(1, 0);
    bytes->AddRef(2, 1, 1, 1);
    for (int i = 0; i < 255; ++i) bytes->AddRef(0, 1);  // 255
    labels->byteArray = bytes;
    labels->startPosition = Vector3(0.5f, 0.25f, -1);
    labels->UpdateMesh();

    const auto shown = Shown();
    ASSERT_EQ(shown.size(), 6u);
    const rt::Ref<BF::DiamondInfo> d = labels->Diamond();
    // Rows from y = 0, x ascending.
    const char* texts[6] = {"0", "2", "0", "255", "0", "1"};
    for (int i = 0; i < 6; ++i) {
        const int x = i % 3, y = i / 3;
        SCOPED_TRACE(i);
        EXPECT_EQ(TextOf(shown[i]), texts[i]);
        EXPECT_EQ(shown[i]->transform()->localPosition(), labels->startPosition + d->GetPosition(x, y, 1));
        EXPECT_EQ(shown[i]->transform()->localScale(), Vector3(0.01f, 0.01f, 0.01f));
    }

    // A smaller grid: the refresh frees every label first and takes only
    // what it needs, so the rest stay pooled (inactive) for later.
    grid->gridData->Reset(2, 1);
    bytes->SubRef(1, 0);
    labels->UpdateMesh();
    const auto fewer = Shown();
    ASSERT_EQ(fewer.size(), 2u);
    EXPECT_EQ(TextOf(fewer[0]), "0");
    EXPECT_EQ(TextOf(fewer[1]), "1");
    EXPECT_EQ(labels->pools->useds.Count(), 2);
    int pooled = 0;
    for (engine::Transform* c : labels->transform()->children())
        pooled += c->sceneObject() != labels->label.get() && !c->sceneObject()->activeSelf();
    EXPECT_EQ(pooled, 4);
    // Growing again reuses the pooled labels: no new objects.
    const size_t before = labels->transform()->children().size();
    grid->gridData->Reset(3, 2);
    labels->UpdateMesh();
    EXPECT_EQ(Shown().size(), 6u);
    EXPECT_EQ(labels->transform()->children().size(), before);
}

TEST_F(ByteArrayLabels, WithoutABaseLayerNothingIsShownAndItIsReported) {
    labels->byteArray = rt::MakeRef<BF::ByteArray>(3, 2);
    labels->UpdateMesh();
    ASSERT_EQ(Shown().size(), 6u);
    grid->gridData->grids = {};  // no layers any more
    labels->UpdateMesh();
    EXPECT_TRUE(Shown().empty());
    EXPECT_EQ(log.Errors("has no grid layer to label"), 1u);
}

}  // namespace
