/*
 * Draws rectangle outlines in front of a camera as one mesh of lines. GetOrCreate finds or makes a
 * named child of the camera that carries the component; AddRect then queues rectangles, Render
 * turns the whole queue into the mesh and Release empties the queue. Render keeps the queue, and
 * after Release the last mesh stays visible until Render runs again. LateUpdate scales the object
 * so that mesh units follow screen pixels.
 */
#include "camera/CameraDrawLine.h"

#include <cmath>

#include "camera/CameraMotionEffect.h"
#include "core/log/Log.h"
#include "core/uitools/UITools.h"
#include "engine/content/EngineTypes.h"
#include "engine/objects/SceneObject.h"
#include "engine/objects/Transform.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/Renderer.h"
#include "engine/system/Screen.h"
#include "runtime/Registry.h"
#include "scene/TextureRenderer.h"

namespace BF {

std::vector<engine::Vector3> CameraDrawLine::sVertexs;
std::vector<engine::Color> CameraDrawLine::sColors;
std::vector<int32_t> CameraDrawLine::sIndexs;

CameraDrawLine* CameraDrawLine::GetOrCreate(engine::Camera* cam, const std::string& name) {
    if (!engine::IsAlive(cam)) {
        Log::Error("CameraDrawLine.GetOrCreate: no camera for '{0}'", name);
        return nullptr;
    }
    engine::SceneObject* child = nullptr;
    // A child that already has this name is reused with its position unchanged; only a new one is
    // placed in front of the camera.
    if (engine::Transform* t = cam->transform()->Find(name)) child = t->sceneObject();
    if (!child) {
        child = UITools::AddChild(cam->sceneObject());
        child->name(name);
        child->AddComponent<engine::MeshFilter>();
        child->AddComponent<engine::MeshRenderer>();
        // 0.2 in front, or just past a near plane at or beyond that.
        child->transform()->localPosition({0, 0, QuadDistance(*cam)});
    }
    auto* d = child->GetComponent<CameraDrawLine>();
    if (!d) d = child->AddComponent<CameraDrawLine>();
    d->camera = cam;
    return d;
}

void CameraDrawLine::Awake() {
    engine::SceneObject* go = sceneObject();
    // Missing parts are added here too, since an existing child found by name may lack them.
    auto* r = go->GetComponent<engine::MeshRenderer>();
    if (!r) r = go->AddComponent<engine::MeshRenderer>();
    auto* f = go->GetComponent<engine::MeshFilter>();
    if (!f) f = go->AddComponent<engine::MeshFilter>();
    meshRenderer = r;
    meshFilter = f;
    engine::Shader* shader = TextureRenderer::Unlit_Transparent();
    if (!shader)
        Log::Error("CameraDrawLine: no shader \"Unlit/TransparentEx\"; the lines draw with the default");
    material = engine::Material::Create(shader, "CameraDrawLine");
    r->sharedMaterial(material.get());
}

void CameraDrawLine::LateUpdate() {
    const engine::Camera* cam = camera.get();
    const int32_t sh = engine::Screen::height();
    if (!cam || sh <= 0) return;
    // The view is twice the orthographic size high, so s is the world height of one pixel: size 5
    // on a 1000-pixel screen gives 0.01, and a rectangle 100 units wide covers 1 world unit.
    const float s = 2 * cam->orthographicSize() / float(sh);
    if (!std::isfinite(s)) return;
    transform()->localScale({s, s, 1});
}

void CameraDrawLine::AddRect(float xMin, float yMin, float xMax, float yMax, engine::Color color) {
    rects.push_back({xMin, yMin, xMax, yMax, color});
}

void CameraDrawLine::Render() {
    engine::Mesh* m = mesh.get();
    engine::MeshFilter* f = meshFilter.get();
    // The mesh is made on the first Render and refilled after that. The filter is linked again if
    // it has come to hold another mesh.
    if (!m) {
        m = engine::Mesh::Create("CameraDrawLine");
        m->MarkDynamic();
        mesh = m;
        if (f) f->sharedMesh(m);
    } else {
        m->Clear();
        if (f && f->sharedMesh() != m) f->sharedMesh(m);
    }
    // The lists are shared by all instances and still hold the previous Render's data, so they are
    // emptied before the indices are counted from their size.
    sVertexs.clear();
    sColors.clear();
    sIndexs.clear();
    for (const Rect& r : rects) {
        const int32_t s = int32_t(sVertexs.size());
        sVertexs.push_back({r.xMin, r.yMax, 0});
        sVertexs.push_back({r.xMin, r.yMin, 0});
        sVertexs.push_back({r.xMax, r.yMax, 0});
        sVertexs.push_back({r.xMax, r.yMin, 0});
        for (int i = 0; i < 4; ++i) sColors.push_back(r.color);
        // Four separate lines, two indices each: left, top, bottom, right. The second rectangle
        // starts at vertex 4 and uses 4-5, 4-6, 7-5 and 7-6.
        for (int32_t i : {s, s + 1, s, s + 2, s + 3, s + 1, s + 3, s + 2}) sIndexs.push_back(i);
    }
    m->SetVertices(sVertexs);
    m->SetColors(sColors);
    m->SetIndices(sIndexs, engine::MeshTopology::Lines, 0);
    m->UploadMeshData(false);
}

void CameraDrawLine::Release() {
    rects.clear();
}

void CameraDrawLine::OnDestroy() {
    // Mesh and material were created by this component, so they are destroyed with it.
    if (engine::Mesh* m = mesh.get()) engine::Object::Destroy(m);
    mesh = nullptr;
    if (engine::Material* m = material.get()) engine::Object::Destroy(m);
    material = nullptr;
}

}  // namespace BF

DURU_REGISTER_TYPES(RegisterCameraDrawLine) {
    using namespace BF;
    using CameraRef = engine::Handle<engine::Camera>;
    engine::ComponentClass<CameraDrawLine>(m, "BF.CameraDrawLine")
        .Base<engine::Behaviour>()
        .StaticMethod(
            "GetOrCreate",
            +[](CameraRef cam, const std::string& name) {
                // Handles are used on both sides of the call, so the runtime does not hold a raw
                // pointer; the result comes from a null pointer when the camera is not alive.
                return engine::Handle<CameraDrawLine>(CameraDrawLine::GetOrCreate(cam.get(), name));
            })
        .Method("AddRect", &CameraDrawLine::AddRect)
        .Method("Render", &CameraDrawLine::Render)
        .Method("Release", &CameraDrawLine::Release);
}
