#pragma once
// List views made in code: a 300 x 500 viewport with a scroll rect, its
// content, and a default row of 300 x 50 with a two-state selection
// switcher; rows note their bindings. Frames step the engine on a manual clock.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "EngineFixture.h"
#include "LogCapture.h"
#include "anim/AnimatorSet.h"
#include "anim/EffectSteps.h"
#include "engine/content/EngineTypes.h"
#include "engine/objects/RectTransform.h"
#include "engine/objects/SceneObject.h"
#include "engine/ui/controls/ScrollRect.h"
#include "engine/ui/layout/LayoutGroup.h"
#include "runtime/Builder.h"
#include "runtime/Registry.h"
#include "ui/states/StateRoot.h"
#include "ui/widgets/SListView.h"
#include "ui/widgets/STileView.h"

namespace listtest {

// Every binding, as the row's data index and item.
struct Bound {
    int32_t index;
    std::string item;
};
inline std::vector<Bound>& Bindings() {
    static std::vector<Bound> b;
    return b;
}

// A row; a number item sets its height (measured lists), anything else keeps it.
class Row : public BF::SListViewItem<rt::Object> {
public:
    void UpdateData() override {
        Bindings().push_back({Index, config().ToString()});
        if (config().Is<int32_t>())
            if (auto* rt = rectTransform())
                rt->sizeDelta = engine::Vector2{rt->sizeDelta().x, float(config().As<int32_t>())};
        if (onUpdate) onUpdate(*this);
    }
    static inline std::function<void(Row&)> onUpdate;
};
// Not a Row: a default item of the wrong kind.
class Other : public engine::VirtualListItem {};

class Rows : public BF::SListView<Row, rt::Object> {
public:
    int instantiated = 0;

protected:
    void OnInstantiate(Row* row) override {
        ++instantiated;
        SListView::OnInstantiate(row);
    }
};
class Tiles : public BF::STileView<Row, rt::Object> {};

inline const rt::Module& RowModule() {
    static const rt::Module* module = [] {
        rt::ModuleBuilder m("ListViewTests");
        engine::ComponentClass<Row>(m, "LVT.Row")
            .Base<engine::VirtualListItem>()
            .Field("selectSR", &Row::selectSR);
        engine::ComponentClass<Other>(m, "LVT.Other").Base<engine::VirtualListItem>();
        auto r = rt::Registry::Instance().Add(std::move(m));
        EXPECT_TRUE(r) << r.error;
        return r.module;
    }();
    return *module;
}

inline std::vector<rt::Object> Numbers(int n, int from = 0) {
    std::vector<rt::Object> v;
    v.reserve(size_t(n));
    for (int i = 0; i < n; ++i) v.emplace_back(std::string("item") + std::to_string(from + i));
    return v;
}

class ListTest : public enginetest::EngineTest {
protected:
    ListTest() {
        RowModule();
        Bindings().clear();
        Row::onUpdate = nullptr;
    }
    ~ListTest() override { Row::onUpdate = nullptr; }

    static engine::RectTransform* UI(const std::string& name, engine::Transform* parent,
                                     engine::Vector2 size) {
        auto* go = engine::SceneObject::CreateUI(name);
        if (parent) go->transform()->SetParent(parent, false);
        auto* rt = static_cast<engine::RectTransform*>(go->transform());
        rt->sizeDelta = size;
        return rt;
    }
    // A two-state switcher (0 unselected, 1 selected) on `go`.
    static BF::StateRoot* Switcher(engine::SceneObject* go) {
        auto* sr = go->AddComponent<BF::StateRoot>();
        sr->States = rt::ArrayOf<rt::Ref<BF::SR::StateConfig>>::New(2);
        for (int i = 0; i < 2; ++i) {
            auto c = rt::New<BF::SR::StateConfig>();
            c->Name = i ? "on" : "off";
            sr->States.Set(size_t(i), c);
        }
        return sr;
    }

    // The list of type L under a fresh viewport; `setUp` runs on the
    // inactive objects before they wake. `withSets`: rows carry an animator set.
    template <class L, class Item = Row>
    L* Make(std::function<void(L&)> setUp = {}, bool withSets = false, engine::Vector2 view = {300, 500},
            bool horizontal = false, engine::Vector2 rowSize = {300, 50}) {
        engine::RectTransform* root = UI("List", nullptr, view);
        root->sceneObject()->SetActive(false);
        content = UI("Content", root, {horizontal ? 0.0f : view.x, horizontal ? view.y : 0.0f});
        engine::RectTransform* rowRt = UI("Row", content, rowSize);
        Item* row = rowRt->sceneObject()->AddComponent<Item>();
        if constexpr (std::is_same_v<Item, Row>)
            row->selectSR = engine::Handle<BF::StateRoot>(Switcher(rowRt->sceneObject()));
        if (withSets) {
            zel::Animator::AnimatorSet* set = nullptr;
            zel::Animator::AnimatorSet::GetOrCreate<zel::Animator::PulseStep>(row, set);
        }
        scroll = root->sceneObject()->AddComponent<engine::ScrollRect>();
        scroll->content(content);
        scroll->horizontal(horizontal);
        scroll->vertical(!horizontal);
        scroll->movementType(engine::ScrollRect::MovementType::Unrestricted);
        scroll->inertia(false);
        L* list = root->sceneObject()->AddComponent<L>();
        list->defaultItem = engine::Handle<engine::VirtualListItem>(row);
        list->scrollRect = engine::Handle<engine::ScrollRect>(scroll);
        if (setUp) setUp(*list);
        root->sceneObject()->SetActive(true);
        Frame();
        return list;
    }
    // Moves the content to `offset` along the scroll axis and steps a frame.
    void ScrollTo(float offset, bool horizontal = false) {
        content->anchoredPosition = horizontal ? engine::Vector2{-offset, 0} : engine::Vector2{0, offset};
        Frame();
    }
    template <class L>
    static std::map<int32_t, int> StatesByIndex(L* list) {
        std::map<int32_t, int> out;
        for (Row* r : list->GetShown()) out[r->Index] = r->SSR()->CurrentState();
        return out;
    }

    testsupport::LogCapture log;
    engine::RectTransform* content = nullptr;
    engine::ScrollRect* scroll = nullptr;
};

}  // namespace listtest
