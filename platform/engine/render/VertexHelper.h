#pragma once
// The vertex buffer a graphic fills when it builds its mesh, and the mesh
// effects change afterwards.
//
//   vh.Clear();
//   vh.AddVert({0, 0, 0}, color, {0, 0});   ... four corners
//   vh.AddTriangle(0, 1, 2); vh.AddTriangle(2, 3, 0);
#include <cstdint>
#include <span>
#include <vector>

#include "engine/math/Color.h"
#include "engine/math/Vector.h"

namespace engine {

class Mesh;

struct UIVertex {
    Vector3 position;
    Vector3 normal{0, 0, -1};
    Vector4 tangent{1, 0, 0, -1};
    Color32 color{255, 255, 255, 255};
    Vector2 uv0;
    Vector2 uv1;

    static UIVertex simpleVert() { return {}; }
};

class VertexHelper {
public:
    void Clear();
    int32_t currentVertCount() const noexcept { return int32_t(verts_.size()); }
    int32_t currentIndexCount() const noexcept { return int32_t(indices_.size()); }

    void AddVert(const UIVertex& v) { verts_.push_back(v); }
    void AddVert(Vector3 position, Color32 color, Vector2 uv0, Vector2 uv1 = {}, Vector3 normal = {0, 0, -1},
                 Vector4 tangent = {1, 0, 0, -1});
    // Indices of vertices already added; indices out of range are refused (reported).
    void AddTriangle(int32_t a, int32_t b, int32_t c);
    // Four vertices as a quad: triangles (0, 1, 2) and (2, 3, 0).
    void AddUIVertexQuad(std::span<const UIVertex> quad);
    // Replaces the contents with a triangle list (three vertices each).
    void AddUIVertexTriangleStream(std::span<const UIVertex> stream);
    // Adds a triangle list (vertices and indices of `stream` taken as is).
    void AddUIVertexStream(std::span<const UIVertex> verts, std::span<const int32_t> indices);
    // The contents as a triangle list: one vertex per index.
    void GetUIVertexStream(std::vector<UIVertex>& stream) const;

    void PopulateUIVertex(UIVertex& v, int32_t i) const;
    void SetUIVertex(const UIVertex& v, int32_t i);

    // Writes the vertices (positions, normals, tangents aside, colours, two
    // uv sets) and triangles into a mesh.
    void FillMesh(Mesh* mesh) const;

    const std::vector<UIVertex>& vertices() const noexcept { return verts_; }
    const std::vector<int32_t>& indices() const noexcept { return indices_; }

private:
    std::vector<UIVertex> verts_;
    std::vector<int32_t> indices_;
};

}  // namespace engine
