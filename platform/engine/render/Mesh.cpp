/*
 * Holds a mesh as parallel vertex arrays plus one index list per sub-mesh, and checks input before
 * storing it. Setters go through range and length checks first and write afterwards, so a refused
 * call leaves the mesh as it was. Two rules tie the arrays together: an optional attribute is
 * empty or as long as vertices_, and every stored index plus its sub-mesh's baseVertex falls
 * inside vertices_. Vertices therefore go in before attributes and indices, and RecalculateBounds
 * can read positions without checks of its own. The templates at the top do the bulk scanning and
 * widening in 16-byte blocks, with a scalar loop for the rest.
 */
#include "engine/render/Mesh.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <type_traits>

#include "engine/log/Report.h"
#include "engine/objects/World.h"

namespace engine {

// The 0 for a value outside the enum doubles as the sign of an unknown kind, which KnownTopology
// tests. A new topology has to be given a count here or SetIndicesChecked refuses it.
int32_t IndicesPerPrimitive(MeshTopology topology) noexcept {
    switch (topology) {
        case MeshTopology::Triangles: return 3;
        case MeshTopology::Quads: return 4;
        case MeshTopology::Lines: return 2;
        case MeshTopology::LineStrip:
        case MeshTopology::Points: return 1;
    }
    return 0;
}

namespace {

bool KnownTopology(MeshTopology t) noexcept { return IndicesPerPrimitive(t) != 0; }

bool Finite(Vector3 v) noexcept { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// 16 bytes of values as one vector of the compiler's (GCC and Clang vector
// extensions, lowered to whatever the target has).
template <class I>
constexpr size_t kLanes = 16 / sizeof(I);
template <class I>
using Block [[gnu::vector_size(16)]] = I;

template <class I>
[[gnu::always_inline]] inline Block<I> LoadBlock(const I* p) noexcept {
    // The copy through memcpy lets p have any alignment; reading through a Block pointer would
    // demand a 16-byte boundary, which a subspan starting at an arbitrary element does not give.
    Block<I> b;
    std::memcpy(&b, p, sizeof b);
    return b;
}

// Whether every coordinate is finite, in one branch-free pass over the bits
// (an exponent of all ones is infinity or not a number).
bool AllFinite(std::span<const Vector3> points) noexcept {
    // The points are read as one flat run of floats, which works only while Vector3 has no
    // padding.
    static_assert(sizeof(Vector3) == 3 * sizeof(float));
    const size_t n = points.size() * 3;
    std::span<const uint32_t> bits(reinterpret_cast<const uint32_t*>(points.data()), n);
    constexpr size_t L = kLanes<uint32_t>;
    constexpr uint32_t kExp = 0x7F800000u;
    Block<uint32_t> bad = {};
    size_t i = 0;
    for (; i + L <= n; i += L) {
        const Block<uint32_t> b = LoadBlock(bits.data() + i);
        // A vector comparison yields all ones in each lane that matches and zero elsewhere, so bad
        // gathers offenders without a branch. For example 1.0f is 0x3F800000, which masked differs
        // from kExp, while infinity is 0x7F800000 and matches.
        bad |= Block<uint32_t>((b & kExp) == kExp);
    }
    uint32_t any = 0;
    for (size_t k = 0; k < L; ++k) any |= bad[k];
    // Takes the values that fill no whole block: 5 points are 15 floats, so three blocks cover 12
    // and this loop the last 3.
    for (; i < n; ++i) any |= uint32_t((bits[i] & kExp) == kExp);
    return any == 0;
}

// The lowest and highest value; (max, min) of the type when empty.
template <class I>
void MinMax(std::span<const I> v, I& lo, I& hi) noexcept {
    constexpr size_t L = kLanes<I>;
    lo = std::numeric_limits<I>::max();
    hi = std::numeric_limits<I>::min();
    size_t i = 0;
    if (v.size() >= L) {
        // Both running vectors start from the first block, so the loop begins at the second. With
        // 10 values of 16 bits, the first 8 are taken here, i becomes 8 and the scalar loop below
        // handles the other 2.
        Block<I> l = LoadBlock(v.data()), h = l;
        for (i = L; i + L <= v.size(); i += L) {
            const Block<I> b = LoadBlock(v.data() + i);
            // The comparison and the choice work lane by lane, so l and h hold a separate minimum
            // and maximum per lane until the loop below folds them into one.
            l = b < l ? b : l;
            h = b > h ? b : h;
        }
        for (size_t k = 0; k < L; ++k) {
            lo = std::min(lo, I(l[k]));
            hi = std::max(hi, I(h[k]));
        }
    }
    for (; i < v.size(); ++i) {
        lo = std::min(lo, v[i]);
        hi = std::max(hi, v[i]);
    }
}

// `from` widened into `to`, which takes its size.
template <class I>
void Widen(std::span<const I> from, std::vector<uint32_t>& to) {
    constexpr size_t L = kLanes<I>;
    using Wide [[gnu::vector_size(L * sizeof(uint32_t))]] = uint32_t;
    // Resizing keeps the capacity already there, so repeated uploads of similar size need no new
    // allocation.
    to.resize(from.size());
    uint32_t* out = to.data();
    size_t i = 0;
    for (; i + L <= from.size(); i += L) {
        // Wide has as many lanes as Block<I>, as the conversion requires: 8 values of 16 bits
        // become 32 bytes, and 4 of 32 bits stay at 16. Signed input has been checked for
        // negatives by SetIndicesChecked, so no value changes.
        const Wide w = __builtin_convertvector(LoadBlock(from.data() + i), Wide);
        std::memcpy(out + i, &w, sizeof w);
    }
    for (; i < from.size(); ++i) out[i] = uint32_t(from[i]);
}

// An empty attribute means the mesh has none, so it stays empty instead of being filled with
// defaults.
template <class T>
void Fit(std::vector<T>& attribute, size_t count, T fill) {
    if (!attribute.empty()) attribute.resize(count, fill);
}

}  // namespace

Mesh::Mesh(std::string name) : Object(std::move(name)) {}

Mesh* Mesh::Create(std::string name) {
    // The unique_ptr owns the mesh until it is moved into the world, so an exception before that
    // frees it. The pointer returned to the caller carries no ownership.
    std::unique_ptr<Mesh> m(new Mesh(std::move(name)));
    m->SetRuntimeTypeGetter(&rt::TypeOf<Mesh>);
    return static_cast<Mesh*>(detail::World::Get().AdoptObject(std::move(m)));
}

Mesh* Mesh::Create(const Mesh* source) {
    if (!engine::IsAlive(source)) {
        ReportError("Mesh: a copy of a mesh that is gone");
        return nullptr;
    }
    // The fields are copied one by one onto a freshly adopted object, which gives the copy its own
    // identity. A field added to Mesh must be added to this list too, or copies silently keep its
    // default.
    Mesh* m = Create(source->name());
    m->vertices_ = source->vertices_;
    m->normals_ = source->normals_;
    m->colors_ = source->colors_;
    for (int i = 0; i < kUvChannels; ++i) m->uvs_[i] = source->uvs_[i];
    m->boneWeights_ = source->boneWeights_;
    m->bindposes_ = source->bindposes_;
    m->subMeshes_ = source->subMeshes_;
    m->indexFormat_ = source->indexFormat_;
    m->bounds_ = source->bounds_;
    m->dynamic_ = source->dynamic_;
    m->readable_ = source->readable_;
    return m;
}

bool Mesh::CheckRange(const char* what, size_t size, int32_t start, int32_t length) const {
    // Negative values are ruled out first, since the casts would turn them into huge numbers. The
    // sum is made in 64 bits because start 2147483647 with length 1 would overflow 32. Length 0
    // passes even when start equals size.
    if (start < 0 || length < 0 || uint64_t(start) + uint64_t(length) > size) {
        ReportError("Mesh '{0}': {1} of {2} values from {3} is outside the {4} given", name(), what, length, start,
                    size);
        return false;
    }
    return true;
}

bool Mesh::CheckAttributeLength(const char* what, size_t length) const {
    // Length 0 passes whatever the vertex count is, which is how a caller removes an attribute.
    if (length != 0 && length != vertices_.size()) {
        ReportError("Mesh '{0}': {1} gives {2} values for {3} vertices", name(), what, length, vertices_.size());
        return false;
    }
    return true;
}

bool Mesh::SetVertices(std::span<const Vector3> points) { return SetVertices(points, 0, int32_t(points.size())); }

bool Mesh::SetVertices(std::span<const Vector3> points, int32_t start, int32_t length) {
    if (points.size() > size_t(INT32_MAX)) {
        ReportError("Mesh '{0}': too many vertices", name());
        return false;
    }
    if (!CheckRange("SetVertices", points.size(), start, length)) return false;
    auto part = points.subspan(size_t(start), size_t(length));
    if (indexFormat_ == IndexFormat::UInt16 && part.size() > size_t(kMaxVertices16)) {
        ReportError("Mesh '{0}': {1} vertices are more than 16-bit indices reach ({2}); use 32-bit indices", name(),
                    part.size(), kMaxVertices16);
        return false;
    }
    // The fast scan only tells that some value is bad; the slow loop runs after that to name the
    // vertex. The number reported counts from start, not from the beginning of points.
    if (!AllFinite(part))
        for (size_t i = 0; i < part.size(); ++i)
            if (!Finite(part[i])) {
                ReportError("Mesh '{0}': vertex {1} is not a finite point", name(), i);
                return false;
            }
    // Existing indices must fit the new vertex count. Index 2 with baseVertex 4 reads vertex 6, so
    // 7 vertices pass and 6 are refused. Only the upper end needs testing, as SetIndicesChecked
    // has already refused sums below zero. To shrink a mesh below its indices, call Clear or
    // replace the indices first.
    for (size_t s = 0; s < subMeshes_.size(); ++s) {
        const SubMesh& sm = subMeshes_[s];
        for (uint32_t index : sm.indices)
            if (int64_t(index) + sm.baseVertex >= int64_t(part.size())) {
                ReportError("Mesh '{0}': {1} vertices are too few for the indices of sub-mesh {2}", name(),
                            part.size(), s);
                return false;
            }
    }
    // Everything from here on changes the mesh, so a new check belongs above this line. bounds_ is
    // left alone: after moving vertices, call RecalculateBounds or set indices with
    // calculateBounds.
    vertices_.assign(part.begin(), part.end());
    const size_t n = vertices_.size();
    Fit(normals_, n, Vector3{});
    Fit(colors_, n, Color32(255, 255, 255, 255));
    for (auto& uv : uvs_) Fit(uv, n, Vector2{});
    Fit(boneWeights_, n, BoneWeight{});
    return true;
}

bool Mesh::SetBoneWeights(std::span<const BoneWeight> weights) {
    if (!CheckAttributeLength("SetBoneWeights", weights.size())) return false;
    for (size_t i = 0; i < weights.size(); ++i) {
        const BoneWeight& w = weights[i];
        const bool indicesOk = w.boneIndex0 >= 0 && w.boneIndex1 >= 0 && w.boneIndex2 >= 0 && w.boneIndex3 >= 0;
        bool weightsOk = true;
        // The four weights are not required to add up to 1, and indices are not compared with the
        // number of bind poses.
        for (float f : {w.weight0, w.weight1, w.weight2, w.weight3}) weightsOk = weightsOk && std::isfinite(f) && f >= 0;
        if (!indicesOk || !weightsOk) {
            ReportError("Mesh '{0}': bone weight {1} has a negative index or a weight that is negative or not finite",
                        name(), i);
            return false;
        }
    }
    boneWeights_.assign(weights.begin(), weights.end());
    return true;
}

int32_t Mesh::bonesNeeded() const noexcept {
    int32_t need = 0;
    auto reach = [&need](int32_t index, float weight) {
        // Slots with zero weight are skipped, as their index moves nothing: index 7 at weight 0.5
        // and index 9 at weight 0 give 8. The largest index is capped because adding 1 to it would
        // overflow.
        if (weight != 0 && index >= need) need = index == INT32_MAX ? INT32_MAX : index + 1;
    };
    for (const BoneWeight& w : boneWeights_) {
        reach(w.boneIndex0, w.weight0);
        reach(w.boneIndex1, w.weight1);
        reach(w.boneIndex2, w.weight2);
        reach(w.boneIndex3, w.weight3);
    }
    return need;
}

bool Mesh::SetNormals(std::span<const Vector3> normals) { return SetNormals(normals, 0, int32_t(normals.size())); }

bool Mesh::SetNormals(std::span<const Vector3> normals, int32_t start, int32_t length) {
    // The range must be checked before the length, as a negative length cast to size_t would be
    // reported as a huge count.
    if (!CheckRange("SetNormals", normals.size(), start, length) || !CheckAttributeLength("SetNormals", size_t(length)))
        return false;
    auto part = normals.subspan(size_t(start), size_t(length));
    normals_.assign(part.begin(), part.end());
    return true;
}

std::vector<Color> Mesh::colors() const {
    std::vector<Color> out;
    out.reserve(colors_.size());
    for (Color32 c : colors_) out.emplace_back(c);
    return out;
}

bool Mesh::SetColors(std::span<const Color32> colors) { return SetColors(colors, 0, int32_t(colors.size())); }

bool Mesh::SetColors(std::span<const Color32> colors, int32_t start, int32_t length) {
    if (!CheckRange("SetColors", colors.size(), start, length) || !CheckAttributeLength("SetColors", size_t(length)))
        return false;
    auto part = colors.subspan(size_t(start), size_t(length));
    colors_.assign(part.begin(), part.end());
    return true;
}

// Colors are kept only as Color32, so each value is converted on the way in and colors() returns
// the converted values, not necessarily the exact floats given.
bool Mesh::SetColors(std::span<const Color> colors) {
    if (!CheckAttributeLength("SetColors", colors.size())) return false;
    colors_.clear();
    colors_.reserve(colors.size());
    for (const Color& c : colors) colors_.emplace_back(c);
    return true;
}

const std::vector<Vector2>& Mesh::uv(int32_t channel) const noexcept {
    // One shared empty vector stands in for a missing channel, so the returned reference stays
    // valid after the call.
    static const std::vector<Vector2> none;
    return channel >= 0 && channel < kUvChannels ? uvs_[channel] : none;
}

bool Mesh::SetUVs(int32_t channel, std::span<const Vector2> uvs) { return SetUVs(channel, uvs, 0, int32_t(uvs.size())); }

bool Mesh::SetUVs(int32_t channel, std::span<const Vector2> uvs, int32_t start, int32_t length) {
    if (channel < 0 || channel >= kUvChannels) {
        ReportError("Mesh '{0}': there is no texture coordinate channel {1}", name(), channel);
        return false;
    }
    if (!CheckRange("SetUVs", uvs.size(), start, length) || !CheckAttributeLength("SetUVs", size_t(length)))
        return false;
    auto part = uvs.subspan(size_t(start), size_t(length));
    uvs_[channel].assign(part.begin(), part.end());
    return true;
}

// A lower count drops the last sub-meshes with their indices. bounds_ is not recalculated, so it
// still covers what was dropped.
bool Mesh::subMeshCount(int32_t count) {
    if (count < 0) {
        ReportError("Mesh '{0}': a sub-mesh count of {1}", name(), count);
        return false;
    }
    subMeshes_.resize(size_t(count));
    return true;
}

template <class I>
bool Mesh::SetIndicesChecked(std::span<const I> indices, MeshTopology topology, int32_t submesh,
                             bool calculateBounds, int32_t baseVertex) {
    // The lowest and highest index in one pass; the offender is looked for
    // only when there is one.
    I lo, hi;
    MinMax(indices, lo, hi);
    // Negatives are refused before anything else because the later steps cast indices to uint32_t,
    // where -1 would become 4294967295. Unsigned types skip the test at compile time.
    if constexpr (std::is_signed_v<I>) {
        if (!indices.empty() && lo < 0)
            for (size_t i = 0; i < indices.size(); ++i)
                if (indices[i] < 0) {
                    ReportError("Mesh '{0}': index {1} is negative", name(), i);
                    return false;
                }
    }
    // This has to come before the remainder below: an unknown kind has 0 indices per primitive,
    // and the division would be by zero.
    if (!KnownTopology(topology)) {
        ReportError("Mesh '{0}': primitive kind {1} is unknown", name(), int32_t(topology));
        return false;
    }
    if (submesh < 0 || submesh >= subMeshCount()) {
        ReportError("Mesh '{0}': sub-mesh {1} is outside its {2} sub-meshes", name(), submesh,
                    subMeshCount());
        return false;
    }
    const int32_t per = IndicesPerPrimitive(topology);
    if (indices.size() % size_t(per) != 0) {
        ReportError("Mesh '{0}': {1} indices are no whole number of primitives of {2}", name(),
                    indices.size(), per);
        return false;
    }
    const int64_t count = int64_t(vertices_.size());
    // Adding one base keeps the order of the indices, so testing the lowest and highest decides
    // for all. With indices 0 to 3 and base 4, vertices 4 to 7 are read: 8 vertices pass, 7 do
    // not. The sums are in 64 bits so that a large base cannot overflow. An empty list is let
    // through first, since its lo and hi are only the type's limits.
    if (!indices.empty() && (int64_t(lo) + baseVertex < 0 || int64_t(hi) + baseVertex >= count))
        for (size_t i = 0; i < indices.size(); ++i) {
            const int64_t at = int64_t(uint32_t(indices[i])) + baseVertex;
            if (at < 0 || at >= count) {
                ReportError("Mesh '{0}': index {1} ({2} + base {3}) is outside its {4} vertices", name(), i,
                            uint32_t(indices[i]), baseVertex, vertices_.size());
                return false;
            }
        }
    // All checks have passed, so the sub-mesh is replaced as a whole. Indices are stored in 32
    // bits whatever indexFormat_ says; the format only limits the vertex count.
    SubMesh& sm = subMeshes_[size_t(submesh)];
    sm.topology = topology;
    sm.baseVertex = baseVertex;
    Widen(indices, sm.indices);
    if (calculateBounds) RecalculateBounds();
    return true;
}

bool Mesh::SetIndices(std::span<const int32_t> indices, MeshTopology topology, int32_t submesh,
                      bool calculateBounds, int32_t baseVertex) {
    return SetIndices(indices, 0, int32_t(std::min<size_t>(indices.size(), INT32_MAX)), topology, submesh,
                      calculateBounds, baseVertex);
}

bool Mesh::SetIndices(std::span<const int32_t> indices, int32_t start, int32_t length, MeshTopology topology,
                      int32_t submesh, bool calculateBounds, int32_t baseVertex) {
    if (!CheckRange("SetIndices", indices.size(), start, length)) return false;
    return SetIndicesChecked(indices.subspan(size_t(start), size_t(length)), topology, submesh,
                             calculateBounds, baseVertex);
}

bool Mesh::SetIndices(std::span<const uint16_t> indices, int32_t start, int32_t length, MeshTopology topology,
                      int32_t submesh, bool calculateBounds, int32_t baseVertex) {
    if (!CheckRange("SetIndices", indices.size(), start, length)) return false;
    return SetIndicesChecked(indices.subspan(size_t(start), size_t(length)), topology, submesh,
                             calculateBounds, baseVertex);
}

std::vector<int32_t> Mesh::GetIndices(int32_t submesh, bool applyBaseVertex) const {
    if (submesh < 0 || submesh >= subMeshCount()) return {};
    const SubMesh& sm = subMeshes_[size_t(submesh)];
    std::vector<int32_t> out;
    out.reserve(sm.indices.size());
    // With the base added, the result can go back through SetIndices with baseVertex 0. The stored
    // form needs the value from GetBaseVertex along with it.
    const int32_t base = applyBaseVertex ? sm.baseVertex : 0;
    for (uint32_t i : sm.indices) out.push_back(int32_t(i) + base);
    return out;
}

MeshTopology Mesh::GetTopology(int32_t submesh) const {
    if (submesh < 0 || submesh >= subMeshCount()) return MeshTopology::Triangles;
    return subMeshes_[size_t(submesh)].topology;
}

int32_t Mesh::GetBaseVertex(int32_t submesh) const {
    if (submesh < 0 || submesh >= subMeshCount()) return 0;
    return subMeshes_[size_t(submesh)].baseVertex;
}

std::vector<int32_t> Mesh::triangles() const {
    std::vector<int32_t> out;
    for (int32_t s = 0; s < subMeshCount(); ++s)
        if (subMeshes_[size_t(s)].topology == MeshTopology::Triangles) {
            // GetIndices adds each sub-mesh's baseVertex, so the joined list refers to vertices
            // directly even when the bases differ.
            auto part = GetIndices(s);
            out.insert(out.end(), part.begin(), part.end());
        }
    return out;
}

bool Mesh::triangles(std::span<const int32_t> indices) {
    // The list is reset to a single sub-mesh before the indices are checked, since SetIndices
    // needs sub-mesh 0 to exist. The full copy is what allows the old sub-meshes to come back when
    // the indices are refused.
    const std::vector<SubMesh> before = subMeshes_;
    subMeshes_.assign(1, SubMesh{});
    if (SetIndices(indices, MeshTopology::Triangles, 0)) return true;
    subMeshes_ = before;
    return false;
}

bool Mesh::indexFormat(IndexFormat format) {
    if (format != IndexFormat::UInt16 && format != IndexFormat::UInt32) {
        ReportError("Mesh '{0}': index format {1} is unknown", name(), int32_t(format));
        return false;
    }
    // SetVertices applies the same limit from the other side, so both orders of calls are covered.
    // Exactly 65536 vertices are allowed, as the highest index is then 65535.
    if (format == IndexFormat::UInt16 && vertices_.size() > size_t(kMaxVertices16)) {
        ReportError("Mesh '{0}': {1} vertices are more than 16-bit indices reach ({2})", name(), vertices_.size(),
                    kMaxVertices16);
        return false;
    }
    indexFormat_ = format;
    return true;
}

void Mesh::Clear(bool) {
    vertices_.clear();
    normals_.clear();
    colors_.clear();
    for (auto& uv : uvs_) uv.clear();
    boneWeights_.clear();
    // Indices have to go together with the vertices they refer to. The number of sub-meshes and
    // their topologies stay, as do the bind poses, so a mesh can be refilled with SetVertices and
    // then SetIndices.
    for (SubMesh& sm : subMeshes_) {
        sm.indices.clear();
        sm.baseVertex = 0;
    }
    bounds_ = {};
}

// Only vertices that some index refers to count, so unused ones do not enlarge the box. Without
// indices the result is a default Bounds.
void Mesh::RecalculateBounds() {
    bool any = false;
    Bounds b;
    for (const SubMesh& sm : subMeshes_)
        for (uint32_t i : sm.indices) {
            const Vector3 p = vertices_[size_t(int64_t(i) + sm.baseVertex)];
            if (!any) {
                // The first point starts the box with zero size; growing the default box instead
                // would pull its own position into the result.
                b = Bounds(p, Vector3{});
                any = true;
            } else {
                b.Encapsulate(p);
            }
        }
    bounds_ = b;
}

void Mesh::UploadMeshData(bool markNoLongerReadable) noexcept {
    // Nothing in the class sets the flag back to true, and a copy made by Create takes it over.
    if (markNoLongerReadable) readable_ = false;
}

}  // namespace engine
