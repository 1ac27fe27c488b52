#pragma once
// Outlines of every cell of a hexagon grid: HexmapEdges is a code-built line
// mesh, UIHexmapEdges a UI graphic drawing one sprite quad per cell. Both
// sit behind IHexmapEdges, which the grid component feeds.
#include <cstdint>

#include "engine/math/Color.h"
#include "engine/math/Vector.h"
#include "engine/objects/Object.h"
#include "engine/objects/SceneObject.h"
#include "engine/render/Sprite.h"
#include "engine/ui/canvas/Graphic.h"
#include "grids/CustomMeshRenderBase.h"
#include "grids/hexagon/IHexmapInfo.h"

namespace BF {

class IHexmapEdges {
public:
    virtual ~IHexmapEdges() = default;
    virtual bool isDestroyed() const = 0;
    virtual engine::SceneObject* gameObject() const = 0;
    // Nothing happens when offset, both counts and color equal the stored
    // ones (a changed layout or showNegative alone does not redraw).
    virtual void UpdateData(const rt::Ref<IHexmapInfo>& hexmap, engine::Vector2 offset, int32_t xCount,
                            int32_t yCount, engine::Color color, bool showNegative) = 0;
};

// Cells drawn at most by one outline mesh; more are refused with an error.
inline constexpr int64_t kMaxOutlineCells = int64_t(1) << 20;

class HexmapEdges : public CustomMeshRenderBase, public IHexmapEdges {
public:
    rt::Ref<IHexmapInfo> hexmap;
    int32_t xCount = 30;
    int32_t yCount = 30;
    engine::Vector2 startPosition;
    bool showNegative = false;

    bool isDestroyed() const override { return destroyed_; }
    engine::SceneObject* gameObject() const override { return sceneObject(); }
    void UpdateData(const rt::Ref<IHexmapInfo>& hexmap, engine::Vector2 offset, int32_t xCount,
                    int32_t yCount, engine::Color color, bool showNegative) override;

protected:
    // Lines: the block outline of cells (0..xCount-1, 0..yCount-1), or with
    // showNegative one outline per cell from -count to count - 1 on both axes.
    void OnSetMesh(engine::MeshTopology& topology, std::vector<engine::Vector3>& points,
                   std::vector<engine::Vector2>& uvs, std::vector<int32_t>& indexs,
                   std::vector<engine::Color32>& color32s) override;
    void OnDestroy() override;

private:
    bool destroyed_ = false;
};

class UIHexmapEdges : public engine::MaskableGraphic, public IHexmapEdges {
public:
    engine::Handle<engine::Sprite> sprite;
    rt::Ref<IHexmapInfo> hexmap;
    int32_t xCount = 30;
    int32_t yCount = 30;
    float size = 2;  // kept for the scene; not read
    engine::Vector2 startPosition;
    bool showNegative = false;

    bool isDestroyed() const override { return destroyed_; }
    engine::SceneObject* gameObject() const override { return sceneObject(); }
    void UpdateData(const rt::Ref<IHexmapInfo>& hexmap, engine::Vector2 offset, int32_t xCount,
                    int32_t yCount, engine::Color color, bool showNegative) override;
    engine::Texture* mainTexture() const override;

protected:
    // One sprite quad of half side max(X, Y) on every cell centre (the start
    // position is not added: the vertices are in the graphic's own space).
    void OnPopulateMesh(engine::VertexHelper& vh) override;
    void OnDestroy() override;

private:
    bool destroyed_ = false;
};

}  // namespace BF
