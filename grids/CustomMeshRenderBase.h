#pragma once
// Components whose mesh is built in code. UpdateMeshData asks the subclass
// for its vertices, texture coordinates, indices and colours through
// OnSetMesh, written into four scratch lists shared by every instance (main
// thread only; rebuilds never nest), and loads them into the component's own
// dynamic mesh. The lists are empty between rebuilds, also after a failed one.
//
// CustomMeshRenderBaseAndLateUpdate adds a late step: while enabled it holds
// one predicate in late group 2 of TimerMgrObj that calls CustomLateUpdate.
#include <cstdint>
#include <vector>

#include "core/timers/TimerFrame.h"
#include "engine/math/Color.h"
#include "engine/math/Vector.h"
#include "engine/objects/Component.h"
#include "engine/objects/Object.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/Renderer.h"

namespace BF {

class CustomMeshRenderBase : public engine::Behaviour {
public:
    engine::Color mainColor{1, 1, 1, 0.5f};
    engine::Handle<engine::MeshRenderer> meshRenderer;
    engine::Handle<engine::MeshFilter> meshFilter;
    engine::Handle<engine::Material> material;
    engine::Handle<engine::Mesh> mesh;

    // The scratch lists of every rebuild.
    static inline std::vector<engine::Vector3> points;
    static inline std::vector<engine::Vector2> uvs;
    static inline std::vector<int32_t> indexs;
    static inline std::vector<engine::Color32> color32s;

    // Rebuilds the mesh from OnSetMesh. A failure of OnSetMesh leaves the
    // mesh as it was and goes on to the caller, the lists emptied.
    void UpdateMeshData();

    // The material's main colour (the material must exist: after a rebuild).
    engine::Color materialColor() const;
    void materialColor(engine::Color c);

protected:
    // Appends the geometry; topology is Triangles unless set.
    virtual void OnSetMesh(engine::MeshTopology& topology, std::vector<engine::Vector3>& points,
                           std::vector<engine::Vector2>& uvs, std::vector<int32_t>& indexs,
                           std::vector<engine::Color32>& color32s) = 0;
    void OnDestroy() override;
    // Finds the mesh filter and renderer, adding them when the object has none.
    void FindRenderer();

private:
    static void ClearLists() noexcept;
};

class CustomMeshRenderBaseAndLateUpdate : public CustomMeshRenderBase {
public:
    // The late registration; null while not registered.
    TimerFrame::Handle lateupdate_frame;
    void LateUpdateNow() { CustomLateUpdate(); }

protected:
    void OnEnable() override;
    void OnDisable() override;
    virtual void CustomLateUpdate() = 0;

private:
    void Register();
    void Cancel();
};

}  // namespace BF
