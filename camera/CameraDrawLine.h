#pragma once
// Rectangle outlines in screen pixels (from the screen centre) in front of
// a camera: a line mesh on a child of the camera, scaled each late frame
// so that one unit is one screen pixel. Outlines accumulate until Release;
// the mesh changes only on Render. Main thread only.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/math/Color.h"
#include "engine/math/Vector.h"
#include "engine/objects/Component.h"

namespace engine {
class Camera;
class Material;
class Mesh;
class MeshFilter;
class MeshRenderer;
}  // namespace engine

namespace BF {

class CameraDrawLine : public engine::Behaviour {
public:
    struct Rect {
        float xMin = 0, yMin = 0, xMax = 0, yMax = 0;
        engine::Color color;
    };

    engine::Handle<engine::Camera> camera;
    std::vector<Rect> rects;
    engine::Handle<engine::Mesh> mesh;
    engine::Handle<engine::MeshRenderer> meshRenderer;
    engine::Handle<engine::MeshFilter> meshFilter;
    engine::Handle<engine::Material> material;  // made here, destroyed with the component

    // Reused by every rebuild.
    static std::vector<engine::Vector3> sVertexs;
    static std::vector<engine::Color> sColors;
    static std::vector<int32_t> sIndexs;

    // The drawer on the camera's child of that name (made 0.2 in front of
    // the camera when missing). Null (logged) without a camera.
    static CameraDrawLine* GetOrCreate(engine::Camera* camera, const std::string& name);

    void AddRect(float xMin, float yMin, float xMax, float yMax, engine::Color color);
    // Rebuilds the line mesh from the outlines.
    void Render();
    // Forgets the outlines; the mesh keeps its lines until the next Render.
    void Release();

protected:
    void Awake() override;
    void LateUpdate() override;
    void OnDestroy() override;
};

}  // namespace BF
