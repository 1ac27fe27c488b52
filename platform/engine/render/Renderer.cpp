/*
 * Turns meshes and sprites into draw items and keeps the materials they are drawn with. Enabling a
 * renderer gives it a fresh registration number and a slot in the pass's list; disabling or
 * destroying it hands the slot back. In between, CollectDraws combines the transform, materials,
 * property block and sorting values into items for the collector, and bounds() gives the matching
 * world box. Materials and meshes copied on first read are remembered in made_, which separates
 * what a component must destroy from what it merely shares.
 */
#include "engine/render/Renderer.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "engine/log/Report.h"
#include "engine/objects/SceneObject.h"
#include "engine/objects/Transform.h"
#include "engine/render/Camera.h"
#include "engine/render/RenderPass.h"
#include "engine/render/SortingLayer.h"
#include "engine/render/Sprite.h"

namespace engine {

namespace detail {
// The pass's list of enabled renderers (RenderPass.cpp).
void AddRenderer(Renderer* r, uint32_t& slot);
// Takes the slot by reference, and both OnDisable and OnDestroy call it with the same slot_.
void RemoveRenderer(uint32_t& slot);
uint64_t NextRegistration();
}  // namespace detail

namespace {

// The world box around a local box under an affine matrix: the centre moves,
// the half sizes add up by the absolute values of the matrix.
Bounds TransformBounds(const Matrix4x4& m, const Bounds& local) {
    const Vector3 c = local.center, e = local.extents;
    Bounds out;
    out.center = m.MultiplyPoint3x4(c);
    // Absolute values keep a rotation from producing negative or cancelled sizes. A quarter turn
    // about z has m01 = -1 and m10 = 1, so half sizes (2, 1, 0) become (1, 2, 0); without abs the
    // x half size would be -1. Translation affects only the centre.
    out.extents = Vector3(std::abs(m.m00) * e.x + std::abs(m.m01) * e.y + std::abs(m.m02) * e.z,
                          std::abs(m.m10) * e.x + std::abs(m.m11) * e.y + std::abs(m.m12) * e.z,
                          std::abs(m.m20) * e.x + std::abs(m.m21) * e.y + std::abs(m.m22) * e.z);
    return out;
}

Material* DefaultSpriteMaterial() {
    // One material serves all sprite renderers without their own. The handle is tested on every
    // call, so a new material is made if the old one is gone.
    static Handle<Material> made;
    if (Material* m = made.get()) return m;
    Material* m = Material::Create(Shader::Find("Sprites/Default"), "Sprites-Default");
    made = m;
    return m;
}

}  // namespace

// ---- Renderer ---------------------------------------------------------------

Material* Renderer::sharedMaterial() const { return materials_.empty() ? nullptr : materials_.front().get(); }

// Changes the first slot only. A copy that material() had put there stays in made_ and is
// destroyed with the renderer.
void Renderer::sharedMaterial(Material* m) {
    if (materials_.empty()) materials_.emplace_back(m);
    else materials_.front() = m;
}

// Null entries are kept so that index i still matches sub-mesh i.
std::vector<Material*> Renderer::sharedMaterials() const {
    std::vector<Material*> out;
    out.reserve(materials_.size());
    for (auto& h : materials_) out.push_back(h.get());
    return out;
}

void Renderer::sharedMaterials(const std::vector<Material*>& ms) {
    materials_.assign(ms.begin(), ms.end());
}

Material* Renderer::material() {
    if (materials_.empty()) return nullptr;
    Material* shared = materials_.front().get();
    if (!shared) return nullptr;
    // The whole list is searched, since the first slot may hold a copy made earlier or one that
    // materials() made for another slot.
    for (auto& h : made_)
        if (h.get() == shared) return shared;  // already this renderer's own copy
    Material* copy = Material::Create(shared);
    if (!copy) return nullptr;
    copy->name(shared->name() + " (Instance)");
    // Recording the copy is what makes the next read return it and OnDestroy free it.
    made_.emplace_back(copy);
    materials_.front() = copy;
    return copy;
}

void Renderer::material(Material* m) { sharedMaterial(m); }

std::vector<Material*> Renderer::materials() {
    std::vector<Material*> out;
    // Works slot by slot: a shared material used in two slots gets two separate copies, and a null
    // slot stays null in the result.
    for (size_t i = 0; i < materials_.size(); ++i) {
        Material* shared = materials_[i].get();
        bool own = false;
        for (auto& h : made_) own = own || (shared && h.get() == shared);
        if (shared && !own) {
            Material* copy = Material::Create(shared);
            copy->name(shared->name() + " (Instance)");
            made_.emplace_back(copy);
            materials_[i] = copy;
            shared = copy;
        }
        out.push_back(shared);
    }
    return out;
}

void Renderer::OnBeforeStore() {
    storedMaterials_ = rt::ArrayOf<Handle<Material>>::New(materials_.size());
    for (size_t i = 0; i < materials_.size(); ++i) storedMaterials_.Set(i, materials_[i]);
}

void Renderer::OnAfterRestore() {
    materials_.clear();
    for (size_t i = 0; i < storedMaterials_.Count(); ++i) materials_.push_back(storedMaterials_[i]);
    // Drops the stored array so that materials_ is the one list in use afterwards.
    storedMaterials_ = {};
}

void Renderer::sortingLayerID(int32_t id) {
    if (!SortingLayer::IsValid(id)) {
        ReportError("Renderer '{0}': there is no sorting layer with id {1}", name(), id);
        return;
    }
    sortingLayerID_ = id;
}

std::string Renderer::sortingLayerName() const { return SortingLayer::IDToName(sortingLayerID_); }

void Renderer::sortingLayerName(std::string_view n) {
    // The first layer with this name wins; an unknown name leaves the current layer unchanged.
    for (const auto& l : SortingLayer::layers()) {
        if (l.name == n) {
            sortingLayerID_ = l.id;
            return;
        }
    }
    ReportError("Renderer '{0}': there is no sorting layer named '{1}'", name(), n);
}

void Renderer::sortingOrder(int32_t v) noexcept { sortingOrder_ = std::clamp(v, -32768, 32767); }

void Renderer::OnEnable() {
    // Taken anew on each enabling, so switching a renderer off and on changes its place among
    // otherwise equal renderers. It is set before AddRenderer, which therefore sees the new
    // number.
    registration_ = detail::NextRegistration();
    detail::AddRenderer(this, slot_);
}

// A renderer switched off (or on an object switched off) is no longer seen;
// it hears nothing while off, and becomes visible again once drawn.
void Renderer::OnDisable() {
    detail::RemoveRenderer(slot_);
    visible_ = seenThisFrame_ = false;
}

void Renderer::OnDestroy() {
    detail::RemoveRenderer(slot_);
    // Only copies made here are destroyed; materials assigned from outside are left alone. A
    // handle that yields null is skipped.
    for (auto& h : made_)
        if (Material* m = h.get()) Object::Destroy(m);
    made_.clear();
}

// ---- MeshFilter and MeshRenderer --------------------------------------------

Mesh* MeshFilter::mesh() {
    Mesh* shared = mesh_.get();
    if (!shared) return nullptr;
    // Unlike a renderer's list of copies, a filter tracks a single one.
    if (made_.get() == shared) return shared;
    Mesh* copy = Mesh::Create(shared);
    if (!copy) return nullptr;
    copy->name(shared->name() + " Instance");
    // The previous copy is destroyed only after the new one exists, so a failed Create leaves both
    // handles as they were.
    if (Mesh* old = made_.get()) Object::Destroy(old);
    made_ = copy;
    mesh_ = copy;
    return copy;
}

void MeshFilter::OnDestroy() {
    if (Mesh* m = made_.get()) Object::Destroy(m);
    made_.reset();
}

Bounds MeshRenderer::bounds() const {
    const Matrix4x4& m = transform()->localToWorldMatrix();
    // The filter is looked up on each call, so a changed mesh counts from the next call on.
    auto* filter = GetComponent<MeshFilter>();
    Mesh* mesh = filter ? filter->sharedMesh() : nullptr;
    if (!mesh) return Bounds(m.GetPosition(), Vector3());
    return TransformBounds(m, mesh->bounds());
}

void MeshRenderer::CollectDraws(const Camera&, DrawCollector& out) {
    auto* filter = GetComponent<MeshFilter>();
    Mesh* mesh = filter ? filter->sharedMesh() : nullptr;
    if (!mesh || materials_.empty()) return;
    AddMeshDraws(*mesh, out);
}

void Renderer::AddMeshDraws(const Mesh& mesh, DrawCollector& out) {
    if (materials_.empty()) return;
    DrawItem item;
    item.localToWorld = transform()->localToWorldMatrix();
    // The block and the mesh are passed as pointers, so this renderer and the mesh must outlive
    // any use of the item.
    item.block = HasPropertyBlock() ? &propertyBlock() : nullptr;
    item.sortingLayerID = sortingLayerID_;
    item.sortingOrder = sortingOrder_;
    item.sortPosition = item.localToWorld.GetPosition();
    item.ownerId = sceneObject()->GetInstanceID();
    item.registration = registration_;
    item.mesh = &mesh;
    for (int32_t i = 0; i < mesh.subMeshCount(); ++i) {
        // With two materials and four sub-meshes the indices are 0, 1, 1, 1. The early return
        // above matters here: on an empty list, size() - 1 would wrap round.
        const Material* mat = materials_[std::min<size_t>(static_cast<size_t>(i), materials_.size() - 1)].get();
        // A null material leaves out its own sub-mesh, not the rest.
        if (!mat) continue;
        item.material = mat;
        item.subMesh = i;
        out.AddMesh(item);
    }
}

// ---- SpriteRenderer ---------------------------------------------------------

SpriteRenderer::SpriteRenderer() = default;

Sprite* SpriteRenderer::sprite() const { return sprite_.get(); }

void SpriteRenderer::sprite(Sprite* s) {
    sprite_ = s;
    // In Sliced and Tiled modes the size chosen by the user survives a change of sprite.
    if (s && drawMode_ == SpriteDrawMode::Simple)
        size_ = Vector2(s->rect().width / s->pixelsPerUnit(), s->rect().height / s->pixelsPerUnit());
}

namespace {
// In Simple mode the stored size is ignored: a 200 by 100 pixel sprite at 100 pixels per unit is 2
// by 1 units.
Vector2 SizeOf(const Sprite* s, SpriteDrawMode mode, Vector2 size) {
    if (s && mode == SpriteDrawMode::Simple)
        return {s->rect().width / s->pixelsPerUnit(), s->rect().height / s->pixelsPerUnit()};
    return size;
}
}  // namespace

Vector2 SpriteRenderer::size() const { return SizeOf(sprite_.get(), drawMode_, size_); }

void SpriteRenderer::BuildGeometry(Geometry& g) const {
    const Sprite* s = sprite_.get();
    BuildGeometry(s, s ? s->texture() : nullptr, g);
}

// Takes the texture as an argument so that CollectDraws can pass the one it has already fetched.
void SpriteRenderer::BuildGeometry(const Sprite* s, const Texture2D* texture, Geometry& g) const {
    g.positions.clear();
    g.uvs.clear();
    g.indices.clear();
    if (!s) return;
    Vector2 sz = SizeOf(s, drawMode_, size_);
    Vector2 pivot = s->normalizedPivot();
    // The pivot lies at the local origin. Flipping negates positions, so the sprite mirrors about
    // its pivot: with size 2 and pivot 0, x runs from 0 to -2 instead of 0 to 2.
    float x0 = -pivot.x * sz.x, y0 = -pivot.y * sz.y, x1 = x0 + sz.x, y1 = y0 + sz.y;
    float fx = flipX ? -1.0f : 1.0f, fy = flipY ? -1.0f : 1.0f;
    Vector4 o(0, 0, 1, 1);
    if (const Texture2D* t = texture; t && t->width() > 0 && t->height() > 0) {
        const Rect tr = s->textureRect();
        const float w = static_cast<float>(t->width()), h = static_cast<float>(t->height());
        // Pixels become texture fractions: x 64 and width 128 in a 256 wide texture give 0.25 to
        // 0.75. Without a usable texture the full 0 to 1 range stays.
        o = Vector4(tr.x / w, tr.y / h, (tr.x + tr.width) / w, (tr.y + tr.height) / h);
    }
    // Without borders there is nothing to slice, so Sliced and Tiled also end up as one quad.
    if (drawMode_ == SpriteDrawMode::Simple || s->border() == Vector4()) {
        // Top left, top right, bottom left, bottom right.
        g.positions = {{x0 * fx, y1 * fy, 0}, {x1 * fx, y1 * fy, 0}, {x0 * fx, y0 * fy, 0}, {x1 * fx, y0 * fy, 0}};
        g.uvs = {{o.x, o.w}, {o.z, o.w}, {o.x, o.y}, {o.z, o.y}};
        g.indices = {0, 1, 3, 0, 3, 2};
        return;
    }
    // Nine slices: the borders keep their world size; when the size is
    // smaller than two borders together, both shrink by the same factor.
    Vector4 b = s->border();
    float ppu = s->pixelsPerUnit();
    float l = b.x / ppu, bo = b.y / ppu, r = b.z / ppu, t = b.w / ppu;
    float w = std::abs(sz.x), h = std::abs(sz.y);
    // Borders of 3 and 1 at width 2 give k = 0.5, so they become 1.5 and 0.5 and the middle column
    // has no width. The test against 0 avoids dividing by zero.
    if (l + r > w && l + r > 0) {
        float k = w / (l + r);
        l *= k, r *= k;
    }
    if (bo + t > h && bo + t > 0) {
        float k = h / (bo + t);
        bo *= k, t *= k;
    }
    Vector4 in = s->innerUV();
    const float xs[4] = {x0, x0 + l, x1 - r, x1};
    const float ys[4] = {y0, y0 + bo, y1 - t, y1};
    const float us[4] = {o.x, in.x, in.z, o.z};
    const float vs[4] = {o.y, in.y, in.w, o.w};
    for (int row = 0; row < 4; ++row) {
        for (int col = 0; col < 4; ++col) {
            // Vertices run from the bottom row up, four to a row, so a vertex has index row * 4 +
            // col, which the index loop below relies on.
            g.positions.emplace_back(xs[col] * fx, ys[row] * fy, 0.0f);
            g.uvs.emplace_back(us[col], vs[row]);
        }
    }
    for (uint32_t row = 0; row < 3; ++row) {
        for (uint32_t col = 0; col < 3; ++col) {
            // i is the lower left corner of a cell, i + 1 its right neighbour and i + 4 the one
            // above. The middle cell has i = 5 and gives 5, 6, 10 and 5, 10, 9.
            uint32_t i = row * 4 + col;
            g.indices.insert(g.indices.end(), {i, i + 1, i + 5, i, i + 5, i + 4});
        }
    }
}

Bounds SpriteRenderer::bounds() const {
    const Matrix4x4& m = transform()->localToWorldMatrix();
    Sprite* s = sprite_.get();
    if (!s) return Bounds(m.GetPosition(), Vector3());
    Vector2 sz = SizeOf(s, drawMode_, size_);
    Vector2 pivot = s->normalizedPivot();
    Vector3 mn(-pivot.x * sz.x, -pivot.y * sz.y, 0);
    Vector3 mx(mn.x + sz.x, mn.y + sz.y, 0);
    // Negating swaps which corner is smaller, hence the Min and Max below.
    if (flipX) mn.x = -mn.x, mx.x = -mx.x;
    if (flipY) mn.y = -mn.y, mx.y = -mx.y;
    Bounds local;
    local.SetMinMax(Vector3::Min(mn, mx), Vector3::Max(mn, mx));
    return TransformBounds(m, local);
}

void SpriteRenderer::CollectDraws(const Camera&, DrawCollector& out) {
    Sprite* s = sprite_.get();
    Texture2D* texture = s ? s->texture() : nullptr;
    if (!texture) return;
    const Material* mat = sharedMaterial();
    if (!mat) mat = DefaultSpriteMaterial();
    // scratch_ is cleared and refilled on each call, which lets its vectors reuse their memory.
    BuildGeometry(s, texture, scratch_);
    DrawItem item;
    item.material = mat;
    item.block = HasPropertyBlock() ? &propertyBlock() : nullptr;
    item.mainTexture = texture;
    item.localToWorld = transform()->localToWorldMatrix();
    item.sortingLayerID = sortingLayerID_;
    item.sortingOrder = sortingOrder_;
    item.sortPosition = item.localToWorld.GetPosition();
    item.ownerId = sceneObject()->GetInstanceID();
    item.registration = registration_;
    // Sixteen is the largest vertex count BuildGeometry produces, the 4 by 4 grid; a plain quad
    // uses four. Geometry with more vertices would need a larger array, as the span takes its
    // length from the positions. The array is local, so the colours are valid only during the
    // AddTriangles call.
    std::array<Color, 16> colors;
    colors.fill(color);
    out.AddTriangles(item, scratch_.positions, scratch_.uvs, std::span(colors.data(), scratch_.positions.size()),
                     scratch_.indices);
}

}  // namespace engine
