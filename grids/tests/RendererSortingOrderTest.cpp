// One sorting order under a root: a marked subtree keeps its own orders,
// inactive renderers are ordered, the list is collected once and again on
// reset, unchanged values touch nothing, missing roots and the empty
// instance do nothing; reached by name.
#include <gtest/gtest.h>

#include "EngineFixture.h"
#include "engine/objects/SceneObject.h"
#include "engine/objects/Transform.h"
#include "engine/render/Renderer.h"
#include "grids/sorting/NoSortingOrder.h"
#include "grids/sorting/RendererSortingOrder.h"
#include "runtime/Registry.h"

namespace {

using BF::NoSortingOrder;
using BF::RendererSortingOrder;
using engine::Renderer;
using engine::SceneObject;

class SortingOrders : public enginetest::EngineTest {
protected:
    // root (mesh) - a (sprite) - inactive (sprite)
    //             - marked [NoSortingOrder] (sprite) - deep (mesh)
    SortingOrders() {
        root = SceneObject::Create("root");
        rootR = root->AddComponent<engine::MeshRenderer>();
        aR = Child(root, "a")->AddComponent<engine::SpriteRenderer>();
        SceneObject* off = Child(aR->sceneObject(), "inactive");
        offR = off->AddComponent<engine::SpriteRenderer>();
        off->SetActive(false);
        SceneObject* marked = Child(root, "marked");
        marked->AddComponent<NoSortingOrder>();
        markedR = marked->AddComponent<engine::SpriteRenderer>();
        deepR = Child(marked, "deep")->AddComponent<engine::MeshRenderer>();
        markedR->sortingOrder(7);
        deepR->sortingOrder(8);
    }
    static SceneObject* Child(SceneObject* parent, const char* name) {
        SceneObject* go = SceneObject::Create(name);
        go->transform()->SetParent(parent->transform(), false);
        return go;
    }
    rt::Ref<RendererSortingOrder> Make() {
        return rt::Ref<RendererSortingOrder>(new RendererSortingOrder(root->transform()));
    }

    SceneObject* root;
    Renderer *rootR, *aR, *offR, *markedR, *deepR;
};

TEST_F(SortingOrders, AMarkedSubtreeKeepsItsOwnOrders) {
    auto order = Make();
    EXPECT_EQ(order->Renderers(), nullptr);
    order->sortingOrder(5);
    EXPECT_EQ(order->sortingOrder(), 5);
    for (Renderer* r : {rootR, aR, offR}) EXPECT_EQ(r->sortingOrder(), 5) << r->sceneObject()->name();
    EXPECT_EQ(markedR->sortingOrder(), 7);
    EXPECT_EQ(deepR->sortingOrder(), 8);
    ASSERT_NE(order->Renderers(), nullptr);
    EXPECT_EQ(order->Renderers()->size(), 3u);

    // Without a marker below the root every renderer is taken.
    auto whole = rt::Ref<RendererSortingOrder>(new RendererSortingOrder(aR));
    whole->sortingOrder(2);
    EXPECT_EQ(whole->Renderers()->size(), 2u);
    // A marker on the root itself leaves nothing.
    auto markedRoot = rt::Ref<RendererSortingOrder>(new RendererSortingOrder(markedR));
    markedRoot->sortingOrder(9);
    EXPECT_EQ(markedRoot->Renderers()->size(), 0u);
    EXPECT_EQ(deepR->sortingOrder(), 8);
}

TEST_F(SortingOrders, AMarkerAboveTheRootDoesNotCount) {
    // A root under a marked object, with a marker of its own deeper down:
    // only the inner marker excludes.
    SceneObject* top = SceneObject::Create("top");
    top->AddComponent<NoSortingOrder>();
    root->transform()->SetParent(top->transform(), false);
    auto order = Make();
    order->sortingOrder(4);
    for (Renderer* r : {rootR, aR, offR}) EXPECT_EQ(r->sortingOrder(), 4) << r->sceneObject()->name();
    EXPECT_EQ(markedR->sortingOrder(), 7);
    EXPECT_EQ(deepR->sortingOrder(), 8);
    EXPECT_EQ(order->Renderers()->size(), 3u);
}

TEST_F(SortingOrders, CollectedOnceResetsRecollectAndUnchangedValuesTouchNothing) {
    auto order = Make();
    order->sortingOrder(0);  // its starting value: nothing collected or ordered
    EXPECT_EQ(order->Renderers(), nullptr);
    order->sortingOrder(3);
    // Set by hand, then the same value again: untouched.
    aR->sortingOrder(1);
    order->sortingOrder(3);
    EXPECT_EQ(aR->sortingOrder(), 1);
    // SetSortingOrder applies without storing.
    order->SetSortingOrder(4);
    EXPECT_EQ(aR->sortingOrder(), 4);
    EXPECT_EQ(order->sortingOrder(), 3);

    // A renderer added later is ordered only after a reset.
    Renderer* late = Child(root, "late")->AddComponent<engine::SpriteRenderer>();
    order->sortingOrder(6);
    EXPECT_EQ(late->sortingOrder(), 0);
    order->ResetSortingOrder();
    EXPECT_EQ(late->sortingOrder(), 6);
    order->ResetSortingOrder();
    order->ResetSortingOrder(11);
    EXPECT_EQ(order->sortingOrder(), 11);
    EXPECT_EQ(late->sortingOrder(), 11);
    EXPECT_EQ(order->Renderers()->size(), 4u);  // each once however often reset
    EXPECT_EQ(markedR->sortingOrder(), 7);

    // A destroyed renderer is skipped.
    engine::Object::DestroyImmediate(late->sceneObject());
    order->sortingOrder(12);
    EXPECT_EQ(aR->sortingOrder(), 12);
}

TEST_F(SortingOrders, MissingRootsAndTheEmptyInstanceDoNothing) {
    auto order = Make();
    engine::Object::DestroyImmediate(root);
    order->sortingOrder(4);
    order->ResetSortingOrder();
    order->ResetSortingOrder(5);
    EXPECT_EQ(order->Renderers(), nullptr);
    EXPECT_EQ(order->sortingOrder(), 5);  // stored, applied to nothing

    const auto& empty = RendererSortingOrder::Empty();
    ASSERT_TRUE(empty);
    empty->sortingOrder(3);
    empty->ResetSortingOrder(4);
    empty->SetSortingOrder(5);
    EXPECT_EQ(empty->sortingOrder(), 0);
    EXPECT_EQ(empty->Renderers(), nullptr);
    EXPECT_EQ(&RendererSortingOrder::Empty(), &empty);
    EXPECT_EQ(Errors(), 0u);
}

TEST_F(SortingOrders, ReachedByName) {
    auto& reg = rt::Registry::Instance();
    ASSERT_NE(reg.FindType("BF.NoSortingOrder"), nullptr);
    const rt::Type* t = reg.FindType("BF.RendererSortingOrder");
    ASSERT_NE(t, nullptr);
    for (const char* name : {"SetSortingOrder", "ResetSortingOrder"})
        EXPECT_NE(t->GetMethod(name), nullptr) << name;
    for (const char* name : {"sortingOrder", "Renderers", "Empty"})
        EXPECT_NE(t->GetProperty(name), nullptr) << name;
}

}  // namespace
