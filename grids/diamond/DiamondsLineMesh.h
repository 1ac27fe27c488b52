#pragma once
// The four edges of each listed cell of the parent grid's layer 0, as a line
// mesh with one vertex per distinct corner and one line per distinct edge.
// Rebuilt by UpdateMesh when the list changed; past 65,536 corners the mesh
// takes 32-bit indices. PlayAnim blinks the material's alpha.
#include <cstdint>
#include <span>
#include <vector>

#include "engine/math/Vector.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/Renderer.h"
#include "engine/tween/Tween.h"
#include "grids/diamond/DiamondChildren.h"
#include "grids/diamond/OverlayMeshes.h"
#include "runtime/Object.h"

namespace BF {

class DiamondsLineMesh : public DiamondChildren {
public:
    engine::Handle<engine::MeshRenderer> meshRenderer;
    engine::Handle<engine::MeshFilter> meshFilter;
    engine::Handle<engine::Material> material;
    // The running fade, or an inactive handle.
    engine::Sequence sequence;
    rt::Object customData;  // for callers
    bool isDirty = false;
    std::vector<engine::Vector2Int> drawDatas;
    engine::Handle<engine::Mesh> mesh;

    void Add(engine::Vector2Int cell);
    void Add(std::span<const engine::Vector2Int> cells);
    void ClearAll();
    // Rebuilds when the list changed.
    void UpdateMesh();
    engine::Material* mat() const { return material.get(); }
    // Stops a running fade, sets alpha 1, then fades to 0 and back over
    // 0.1 s each, count times back and forth.
    void PlayAnim(int32_t count);

    // The scratch of every rebuild (main thread only).
    static CellWireBuilder& Scratch();

protected:
    void Awake() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    void Setup();
    void SetAlpha(float a);
    bool setup_ = false;
};

}  // namespace BF
