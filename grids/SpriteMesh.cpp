/*
 * Copies plain geometry into a storable record and loads such a record into an engine mesh. From
 * copies without checking; UpdateMesh does all the checking before it hands anything to the mesh.
 */
#include "grids/SpriteMesh.h"

#include <vector>

#include "core/log/Log.h"
#include "runtime/Builder.h"
#include "runtime/Registry.h"

namespace BF {

// The sizes are not compared here, so a mismatched record can be built and is refused only by
// UpdateMesh.
SpriteMesh SpriteMesh::From(std::span<const engine::Vector3> v, std::span<const engine::Vector2> uv,
                            std::span<const uint16_t> t) {
    SpriteMesh m;
    m.vertices = rt::ArrayOf<engine::Vector3>::New(v.size());
    for (size_t i = 0; i < v.size(); ++i) m.vertices.Set(i, v[i]);
    m.uv = rt::ArrayOf<engine::Vector2>::New(uv.size());
    for (size_t i = 0; i < uv.size(); ++i) m.uv.Set(i, uv[i]);
    m.triangles = rt::ArrayOf<uint16_t>::New(t.size());
    for (size_t i = 0; i < t.size(); ++i) m.triangles.Set(i, t[i]);
    return m;
}

bool SpriteMesh::UpdateMesh(engine::Mesh* mesh) const {
    if (!mesh) {
        Log::Error("SpriteMesh.UpdateMesh: no mesh to fill");
        return false;
    }
    // Cleared before the checks, so each refusal below leaves an empty mesh rather than the
    // previous shape.
    mesh->Clear();
    const size_t nv = vertices.Count();
    const size_t nuv = uv.Count();
    const size_t nt = triangles.Count();
    if (nuv != nv) {
        Log::Error("SpriteMesh.UpdateMesh: {0} texture coordinates for {1} vertices; the record is refused",
                   nuv, nv);
        return false;
    }
    // Six indices make two triangles; seven leave a remainder of 1 and are refused.
    if (nt % 3 != 0) {
        Log::Error(
            "SpriteMesh.UpdateMesh: {0} indices are no whole number of triangles; the record is refused", nt);
        return false;
    }
    std::vector<int32_t> idx(nt);
    // Widens the indices to the 32 bits SetIndices is given, checking each on the way. With 4
    // vertices, 3 is the last valid index and 4 is refused.
    for (size_t i = 0; i < nt; ++i) {
        idx[i] = triangles[i];
        if (size_t(idx[i]) >= nv) {
            Log::Error(
                "SpriteMesh.UpdateMesh: index {0} at {1} reaches past the {2} vertices; the record is "
                "refused",
                idx[i], i, nv);
            return false;
        }
    }
    std::vector<engine::Vector3> v(nv);
    for (size_t i = 0; i < nv; ++i) v[i] = vertices[i];
    std::vector<engine::Vector2> u(nuv);
    for (size_t i = 0; i < nuv; ++i) u[i] = uv[i];
    // The mesh's setters check the rest (positions that are no numbers).
    if (!mesh->SetVertices(v) || !mesh->SetUVs(0, u) ||
        !mesh->SetIndices(idx, engine::MeshTopology::Triangles, 0, true)) {
        Log::Error("SpriteMesh.UpdateMesh: the mesh refused the record");
        // An earlier setter may already have loaded its part, so the mesh is emptied again.
        mesh->Clear();
        return false;
    }
    return true;
}

}  // namespace BF

// The script method takes a handle; one that holds no mesh becomes null and gets the logged
// refusal.
DURU_REGISTER_TYPES(RegisterSpriteMesh) {
    rt::Class<BF::SpriteMesh>(m, "BF.SpriteMesh")
        .Field("vertices", &BF::SpriteMesh::vertices)
        .Field("uv", &BF::SpriteMesh::uv)
        .Field("triangles", &BF::SpriteMesh::triangles)
        .Method(
            "UpdateMesh",
            +[](BF::SpriteMesh& s, engine::Handle<engine::Mesh> mesh) { return s.UpdateMesh(mesh.get()); });
}
