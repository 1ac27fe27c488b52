#pragma once
// Wall blocks: a whole rectangle of wall the size of a grid's base layer,
// drawn by a wall renderer whose wall set comes from a loaded object
// template. The walls' shared material pulses between two colours in an
// endless yoyo loop, one piece can be highlighted with a tinted copy of that
// material, and the walls take the sorting order of the building they stand
// in. The block's pieces stay out of the depth sort (their component is
// switched off as they are made); the block places depth itself.
//
// WallBlockT holds what both forms share; WallBlockDiamond (first form) and
// TQ.Wall2BlockDiamond (second form) differ in the renderer and piece types.
#include <cstdint>

#include "engine/math/Color.h"
#include "engine/objects/Component.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"
#include "engine/tween/Tween.h"
#include "grids/diamond/DiamondBuilding.h"
#include "grids/diamond/DiamondGrids.h"
#include "resources/assets/MonoLoadAsset.h"
#include "runtime/Object.h"
#include "tilerender/WallObjectZ.h"
#include "tilerender/WallRenderer.h"

namespace BF {

template <class R, class Z>
class WallBlockT : public MonoLoadAsset {
public:
    engine::Handle<DiamondGridBase> parent;  // its base layer size is the wall rectangle
    engine::Handle<R> wallRenderer;
    engine::Color beginColor{1, 1, 1, 1};
    engine::Color endColor{0.5f, 0.5f, 0.5f, 1};
    float time = 1.0f;  // seconds of one pulse half
    engine::Handle<engine::Material> selectMat;
    engine::Handle<Z> woz;
    engine::Handle<engine::SpriteRenderer> selectSR;
    engine::Handle<DiamondBuilding> db;
    engine::Sequence sequence;
    int32_t singleIndex = -1;  // cell key of the piece to highlight; -1 none
    engine::Color endSingleColor{0, 1, 0, 1};

    int32_t width() const;
    int32_t height() const;
    // Keeps `param` as woz when it is a piece of this form, else clears woz.
    void SetParam(engine::Object* param);
    void Hide();

    void BeginLoad() override;
    void LoadEnd(IAsset* asset) override;
    void Refresh() override;

protected:
    void Awake() override { Prepare(); }
    void OnDisable() override;
    void OnDestroy() override;
    // The creation step: the renderer's onCreate handler and selectMat. Runs
    // once a renderer is known (the renderer may be set after creation).
    void Prepare();
    // Highlights `sr` (none: no highlight); the previous one gets the plain material back.
    void Select(engine::SpriteRenderer* sr);
    // The form's own steps.
    virtual void Build(int32_t xCount, int32_t yCount) = 0;
    virtual engine::SpriteRenderer* PieceAt(int32_t x, int32_t y) = 0;
    virtual const char* what() const = 0;

private:
    void Pulse();
    bool prepared_ = false;
    bool loaded_ = false;  // the last template gave a wall set
    bool noMaterialReported_ = false;
};

class WallBlockDiamond : public WallBlockT<WallRenderer, WallObjectZ> {
protected:
    void Build(int32_t xCount, int32_t yCount) override;
    engine::SpriteRenderer* PieceAt(int32_t x, int32_t y) override;
    const char* what() const override { return "WallBlockDiamond"; }
};

}  // namespace BF
