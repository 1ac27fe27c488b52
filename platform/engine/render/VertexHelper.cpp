/*
 * Collects UI vertices and triangle indices in two growing arrays and copies them into a mesh.
 * Vertices go in first, because a triangle is accepted only when its three indices name vertices
 * already present. Clearing empties both arrays together and nothing else here shortens the vertex
 * array on its own, so stored indices stay in range and are read back without a check. A bad
 * index, quad size or mesh is reported and ends that call early.
 */
#include "engine/render/VertexHelper.h"

#include "engine/log/Report.h"
#include "engine/render/Mesh.h"

namespace engine {

void VertexHelper::Clear() {
    verts_.clear();
    indices_.clear();
}

void VertexHelper::AddVert(Vector3 position, Color32 color, Vector2 uv0, Vector2 uv1, Vector3 normal, Vector4 tangent) {
    UIVertex v;
    v.position = position;
    v.color = color;
    v.uv0 = uv0;
    v.uv1 = uv1;
    v.normal = normal;
    v.tangent = tangent;
    verts_.push_back(v);
}

void VertexHelper::AddTriangle(int32_t a, int32_t b, int32_t c) {
    const int32_t n = currentVertCount();
    if (a < 0 || b < 0 || c < 0 || a >= n || b >= n || c >= n) {
        ReportError("VertexHelper.AddTriangle: index out of range ({0}, {1}, {2} of {3} vertices)", a, b, c, n);
        return;
    }
    indices_.push_back(a);
    indices_.push_back(b);
    indices_.push_back(c);
}

void VertexHelper::AddUIVertexQuad(std::span<const UIVertex> quad) {
    if (quad.size() != 4) {
        ReportError("VertexHelper.AddUIVertexQuad: a quad has 4 vertices, not {0}", int32_t(quad.size()));
        return;
    }
    // Taken before the corners are added, so they number on from it: with 10 vertices present the
    // triangles are (10, 11, 12) and (12, 13, 10).
    int32_t start = currentVertCount();
    for (const auto& v : quad) verts_.push_back(v);
    AddTriangle(start, start + 1, start + 2);
    AddTriangle(start + 2, start + 3, start);
}

void VertexHelper::AddUIVertexTriangleStream(std::span<const UIVertex> stream) {
    Clear();
    // One or two leftover vertices that make no whole triangle are dropped: 8 vertices give n = 6
    // and indices 0 to 5.
    size_t n = stream.size() - stream.size() % 3;
    verts_.assign(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(n));
    indices_.resize(n);
    for (size_t i = 0; i < n; ++i) indices_[i] = int32_t(i);
}

void VertexHelper::AddUIVertexStream(std::span<const UIVertex> verts, std::span<const int32_t> indices) {
    // Incoming indices count from the start of `verts`, so each is shifted past the vertices
    // already here: after 4 of them, (0, 1, 2) becomes (4, 5, 6).
    int32_t base = currentVertCount();
    verts_.insert(verts_.end(), verts.begin(), verts.end());
    for (size_t i = 0; i + 2 < indices.size(); i += 3) AddTriangle(base + indices[i], base + indices[i + 1], base + indices[i + 2]);
}

void VertexHelper::GetUIVertexStream(std::vector<UIVertex>& stream) const {
    stream.clear();
    stream.reserve(indices_.size());
    // A vertex that two triangles share is copied for each: a quad's 4 vertices and 6 indices give
    // 6 entries.
    for (int32_t i : indices_) stream.push_back(verts_[size_t(i)]);
}

void VertexHelper::PopulateUIVertex(UIVertex& v, int32_t i) const {
    if (i < 0 || i >= currentVertCount()) {
        ReportError("VertexHelper.PopulateUIVertex: no vertex {0}", i);
        return;
    }
    v = verts_[size_t(i)];
}

void VertexHelper::SetUIVertex(const UIVertex& v, int32_t i) {
    if (i < 0 || i >= currentVertCount()) {
        ReportError("VertexHelper.SetUIVertex: no vertex {0}", i);
        return;
    }
    verts_[size_t(i)] = v;
}

void VertexHelper::FillMesh(Mesh* mesh) const {
    if (!IsAlive(mesh)) {
        ReportError("VertexHelper.FillMesh: the mesh is null or destroyed");
        return;
    }
    mesh->Clear();
    std::vector<Vector3> pos, nrm;
    std::vector<Color32> col;
    std::vector<Vector2> uv0, uv1;
    for (const auto& v : verts_) {
        pos.push_back(v.position);
        nrm.push_back(v.normal);
        col.push_back(v.color);
        uv0.push_back(v.uv0);
        uv1.push_back(v.uv1);
    }
    mesh->SetVertices(pos);
    mesh->SetNormals(nrm);
    mesh->SetColors(std::span<const Color32>(col));
    mesh->SetUVs(0, uv0);
    mesh->SetUVs(1, uv1);
    mesh->triangles(indices_);
    mesh->RecalculateBounds();
}

}  // namespace engine
