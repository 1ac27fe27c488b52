#pragma once
// WayDiamondBase: a block display. It loads a renderer's object template only
// to read its tile set, then covers the whole rectangle of its parent grid
// with plain sprites (not pooled) whose colour pulses back and forth; one
// sprite (singleIndex) may pulse on its own. While a new template loads the
// sprites are hidden; nothing shows before the first load ends. New sprites
// take the sorting order of the building above, when there is one.
#include <cstdint>
#include <vector>

#include "engine/math/Color.h"
#include "engine/objects/SceneObject.h"
#include "engine/render/Renderer.h"
#include "engine/tween/Tween.h"
#include "grids/diamond/DiamondBuilding.h"
#include "grids/diamond/DiamondGrids.h"
#include "resources/assets/MonoLoadAsset.h"

namespace BF {

class WayDiamondBase : public MonoLoadAsset {
public:
    engine::Handle<DiamondGridBase> parent;
    engine::Color beginColor{0, 0, 0, 0};
    engine::Color endColor{0, 0, 0, 0};
    float time = 0.5f;
    int32_t singleIndex = -1;
    engine::Color beginSingleColor{1, 1, 1, 1};
    engine::Color endSingleColor{0, 1, 0, 1};
    float singleColorTime = 0.5f;
    engine::Sequence sequence, sequence_single;

    void BeginLoad() override;
    void LoadEnd(IAsset* asset) override;
    void Refresh() override;
    void Refresh(engine::Color begin, engine::Color end, float seconds);
    void Hide();
    void BeginColorAnim(engine::Color begin, engine::Color end, float seconds);
    void BeginSingleColorAnim();
    engine::Color color() const noexcept { return mainColor; }
    void color(engine::Color value);
    engine::SpriteRenderer* Create();
    void CreateSize(int32_t cnt);
    const std::vector<engine::Handle<engine::SpriteRenderer>>& sprites() const noexcept { return currents; }

protected:
    virtual void OnRefresh() = 0;
    virtual void OnLoadEnd(IAsset* asset) = 0;
    void OnDisable() override;
    // The parent grid's base layer size; false (logged once per refresh) without one.
    bool GridSize(int32_t& xCount, int32_t& yCount, const char* what);
    // A live object of the loaded template to read its renderer from.
    engine::SceneObject* LiveTemplate(IAsset* asset, const char* what);
    // The first component of the object that implements I, or null.
    template <class I>
    static I* FindInterface(engine::SceneObject* go) {
        if (!go) return nullptr;
        for (engine::Component* c : go->components())
            if (auto* i = dynamic_cast<I*>(c)) return i;
        return nullptr;
    }

    std::vector<engine::Handle<engine::SpriteRenderer>> currents;
    engine::Color mainColor{0, 0, 0, 0};

private:
    void ResetSortingOrder();
    engine::Handle<DiamondBuilding> db;
    bool dbLooked_ = false;
    engine::Handle<engine::SceneObject> templateHolder_;
    engine::Color singleColor_;
};

}  // namespace BF
