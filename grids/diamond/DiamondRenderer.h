#pragma once
// One quad over a cell range from a start point, tinted by its material's
// colour (the cell shader); no vertex colours.
#include <cstdint>

#include "engine/math/Color.h"
#include "engine/math/Vector.h"
#include "engine/objects/Component.h"
#include "engine/objects/Object.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/Renderer.h"
#include "grids/diamond/DiamondInfo.h"

namespace BF {

class DiamondRenderer : public engine::Behaviour {
public:
    engine::Handle<engine::MeshRenderer> meshRenderer;
    engine::Handle<engine::MeshFilter> meshFilter;
    engine::Handle<engine::Material> material;
    engine::Handle<engine::Mesh> mesh;

    void SetColor(engine::Color color);
    // start, start + yDir s yCount, start + xDir s xCount and both, s the
    // geometry's cell edge; the material takes the colour.
    void UpdateMesh(engine::Vector3 start, engine::Color32 color, int32_t xCount, int32_t yCount,
                    const DiamondInfo& Diamond);

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    void Setup();
};

}  // namespace BF
