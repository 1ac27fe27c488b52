#pragma once
// DecorationDiamond: a rectangle of copies of one loaded decoration
// template, laid out footprint by footprint on the parent grid. The copies
// take a fixed depth (the highest on the screen furthest back, 0.1 apart)
// and sorting order 8000, stay out of the depth sort, pulse their colour
// together, and one of them may pulse on its own. Its batching root takes
// the copies' shadow sprites. Copies are made anew on every refresh (not
// pooled). Nothing is shown before a template has loaded.
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/math/Color.h"
#include "engine/math/Vector.h"
#include "engine/tween/Tween.h"
#include "grids/diamond/DiamondBuilding.h"
#include "grids/diamond/ISpriteSRRoot.h"
#include "grids/sorting/RendererSortingOrder.h"
#include "resources/assets/MonoLoadAsset.h"
#include "tilerender/SpriteSRRoot.h"

namespace BF {

namespace detail {
// A live object of a loaded template to read components from and to copy:
// the asset itself when it is a scene object, else one copy of the template
// kept inactive under `holder` (made on the first call for that template).
engine::SceneObject* LiveTemplate(IAsset* asset, engine::Handle<engine::SceneObject>& holder,
                                  engine::Transform* under, const char* what);
}  // namespace detail

class DecorationDiamond : public MonoLoadAsset, public IDecorationShadow {
public:
    struct Data {
        engine::Handle<DiamondBuilding> db;
        engine::Vector3 position;
    };

    engine::Handle<SpriteSRRoot> srRoot;
    engine::Handle<IDiamondGridBase> parent;
    std::unordered_map<int32_t, engine::Handle<DiamondBuilding>> diamondBuildingMap;
    int32_t xSize = 0, ySize = 0;
    std::function<void(DiamondBuilding*)> onCreate;
    engine::Color beginColor{1, 1, 1, 1};
    engine::Color endColor{0.5f, 0.5f, 0.5f, 1};
    float time = 0.5f;
    int32_t singleIndex = -1;
    engine::Color beginSingleColor{1, 1, 1, 1};
    engine::Color endSingleColor{0, 1, 1, 1};
    float singleColorTime = 0.5f;
    engine::Color mainColor{0, 0, 0, 0};
    engine::Sequence sequence, sequence_single;
    engine::Vector2Int SourceSize;
    engine::Vector2 startOffset;
    std::vector<Data> datas;

    // Loads the template and lays out x columns and y rows of it.
    void Show(const std::string& path, int32_t x, int32_t y, std::function<void()> onEnd = nullptr);
    void Refresh(int32_t x, int32_t y);
    void Refresh() override;
    void BeginLoad() override {}
    void LoadEnd(IAsset* asset) override;
    void BeginColorAnim(engine::Color begin, engine::Color end, float seconds);
    void BeginSingleColorAnim();
    // Highlights column x of row y; -1 in either clears the highlight.
    void SetSingleColor(int32_t x, int32_t y);
    int32_t SourceSizeX() const noexcept { return SourceSize.x; }
    int32_t SourceSizeY() const noexcept { return SourceSize.y; }
    RendererSortingOrder& rendererSortingOrder();
    ISpriteSRRoot* root() override { return srRoot.get(); }
    void OnSetPosition();

    engine::Color currentColor() const noexcept { return mainColor; }
    void currentColor(engine::Color value);
    static int32_t Key(int32_t x, int32_t y) { return (y << 16) | (x & 0xFFFF); }

protected:
    void OnDisable() override;
    void OnDestroy() override;

private:
    DiamondBuilding* Create();
    void DestroyCopies();
    rt::Ref<RendererSortingOrder> _rendererSortingOrder;
    engine::Handle<engine::SceneObject> source_;  // the live template (or its holder)
    engine::Color singleColor_;
    bool refreshedByLoad_ = false;
};

}  // namespace BF
