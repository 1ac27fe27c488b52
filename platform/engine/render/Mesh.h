#pragma once
// Meshes: vertex attributes and one index list per sub-mesh, each with its
// own primitive kind.
//
//   engine::Mesh* m = engine::Mesh::Create("quad");
//   m->SetVertices(points);
//   m->SetUVs(0, uvs);
//   m->SetIndices(indices, engine::MeshTopology::Quads, 0);
//
// Every setter checks its input against the mesh as it stands: lengths that
// do not match the vertex count, indices outside it, non-finite positions, or
// more vertices than 16-bit indices reach are reported and change nothing.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/math/Bounds.h"
#include "engine/math/Color.h"
#include "engine/math/Matrix4x4.h"
#include "engine/math/Vector.h"
#include "engine/objects/Object.h"

namespace engine {

enum class MeshTopology : int32_t { Triangles = 0, Quads = 2, Lines = 3, LineStrip = 4, Points = 5 };
enum class IndexFormat : int32_t { UInt16 = 0, UInt32 = 1 };

// The bones that move one vertex of a skinned mesh: up to four bone indices
// (into the skinned renderer's bones) with their weights.
struct BoneWeight {
    int32_t boneIndex0 = 0, boneIndex1 = 0, boneIndex2 = 0, boneIndex3 = 0;
    float weight0 = 0, weight1 = 0, weight2 = 0, weight3 = 0;
};

// Indices a primitive of the kind takes (1 for points and strips, whose
// primitives share indices).
int32_t IndicesPerPrimitive(MeshTopology topology) noexcept;

class Mesh final : public Object {
public:
    // The most vertices 16-bit indices can address.
    static constexpr int32_t kMaxVertices16 = 65536;

    static Mesh* Create(std::string name = {});
    // A copy of every attribute, sub-mesh and setting of `source` (null when
    // the source is gone); the copy takes the source's name.
    static Mesh* Create(const Mesh* source);

    int32_t vertexCount() const noexcept { return int32_t(vertices_.size()); }

    // Positions. A new count resizes the other attributes (kept where they
    // overlap, defaults beyond); refused when an index would fall outside.
    const std::vector<Vector3>& vertices() const noexcept { return vertices_; }
    bool SetVertices(std::span<const Vector3> points);
    bool SetVertices(std::span<const Vector3> points, int32_t start, int32_t length);

    // The other attributes: empty or one value per vertex.
    const std::vector<Vector3>& normals() const noexcept { return normals_; }
    bool SetNormals(std::span<const Vector3> normals);
    bool SetNormals(std::span<const Vector3> normals, int32_t start, int32_t length);
    const std::vector<Color32>& colors32() const noexcept { return colors_; }
    std::vector<Color> colors() const;
    bool SetColors(std::span<const Color32> colors);
    bool SetColors(std::span<const Color32> colors, int32_t start, int32_t length);
    bool SetColors(std::span<const Color> colors);
    // Texture coordinates of channel 0 or 1.
    static constexpr int32_t kUvChannels = 2;
    const std::vector<Vector2>& uv(int32_t channel = 0) const noexcept;
    bool SetUVs(int32_t channel, std::span<const Vector2> uvs);
    bool SetUVs(int32_t channel, std::span<const Vector2> uvs, int32_t start, int32_t length);

    // Skinning: empty or one bone weight per vertex. Negative indices and
    // weights that are negative or not finite are refused (reported).
    const std::vector<BoneWeight>& boneWeights() const noexcept { return boneWeights_; }
    bool SetBoneWeights(std::span<const BoneWeight> weights);
    // The bind pose of each bone (the inverse of its matrix at binding).
    const std::vector<Matrix4x4>& bindposes() const noexcept { return bindposes_; }
    void bindposes(std::vector<Matrix4x4> poses) { bindposes_ = std::move(poses); }
    // How many bones the weights reach: one past the highest index that
    // carries weight (0 without weights).
    int32_t bonesNeeded() const noexcept;

    // Sub-meshes. Setting a count keeps the lists that stay and adds empty
    // triangle lists.
    int32_t subMeshCount() const noexcept { return int32_t(subMeshes_.size()); }
    bool subMeshCount(int32_t count);
    // indices[start .. start + length) for the sub-mesh, each plus baseVertex
    // when read. The count must be whole primitives of the kind, and every
    // index plus baseVertex inside the vertices.
    bool SetIndices(std::span<const int32_t> indices, MeshTopology topology, int32_t submesh = 0,
                    bool calculateBounds = true, int32_t baseVertex = 0);
    bool SetIndices(std::span<const int32_t> indices, int32_t start, int32_t length, MeshTopology topology,
                    int32_t submesh = 0, bool calculateBounds = true, int32_t baseVertex = 0);
    bool SetIndices(std::span<const uint16_t> indices, int32_t start, int32_t length, MeshTopology topology,
                    int32_t submesh = 0, bool calculateBounds = true, int32_t baseVertex = 0);
    // With baseVertex added (the default) or as stored. Empty outside the sub-meshes.
    std::vector<int32_t> GetIndices(int32_t submesh, bool applyBaseVertex = true) const;
    MeshTopology GetTopology(int32_t submesh) const;
    int32_t GetBaseVertex(int32_t submesh) const;
    // The triangles of every triangle sub-mesh in order; setting gives one sub-mesh.
    std::vector<int32_t> triangles() const;
    bool triangles(std::span<const int32_t> indices);

    IndexFormat indexFormat() const noexcept { return indexFormat_; }
    // 16 bits are refused while the mesh has more than kMaxVertices16 vertices.
    bool indexFormat(IndexFormat format);

    // Drops vertices and indices (sub-meshes stay, empty); the index format stays.
    void Clear(bool keepVertexLayout = true);
    void RecalculateBounds();
    const Bounds& bounds() const noexcept { return bounds_; }
    void bounds(const Bounds& b) noexcept { bounds_ = b; }
    void MarkDynamic() noexcept { dynamic_ = true; }
    bool isDynamic() const noexcept { return dynamic_; }
    // Uploading keeps the data drawable; with markNoLongerReadable the CPU
    // side is no longer handed out (the attributes above still read, as here
    // the same arrays are drawn).
    void UploadMeshData(bool markNoLongerReadable) noexcept;
    bool isReadable() const noexcept { return readable_; }

    struct SubMesh {
        MeshTopology topology = MeshTopology::Triangles;
        int32_t baseVertex = 0;
        std::vector<uint32_t> indices;  // as stored, without baseVertex
    };
    const std::vector<SubMesh>& subMeshes() const noexcept { return subMeshes_; }

private:
    explicit Mesh(std::string name);
    bool CheckRange(const char* what, size_t size, int32_t start, int32_t length) const;
    bool CheckAttributeLength(const char* what, size_t length) const;
    // Checks the indices and copies them into the sub-mesh's own list (its
    // memory is kept from one upload to the next).
    template <class I>
    bool SetIndicesChecked(std::span<const I> indices, MeshTopology topology, int32_t submesh,
                           bool calculateBounds, int32_t baseVertex);
    std::vector<Vector3> vertices_;
    std::vector<Vector3> normals_;
    std::vector<Color32> colors_;
    std::vector<Vector2> uvs_[kUvChannels];
    std::vector<BoneWeight> boneWeights_;
    std::vector<Matrix4x4> bindposes_;
    std::vector<SubMesh> subMeshes_{SubMesh{}};
    IndexFormat indexFormat_ = IndexFormat::UInt16;
    Bounds bounds_;
    bool dynamic_ = false;
    bool readable_ = true;
};

}  // namespace engine
