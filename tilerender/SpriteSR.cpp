/*
 * Draws many sprite records as a few quad meshes. SpriteSRHelper orders the collected records and
 * walks them once: a change of sprite ends a run, which UpdateMesh appends as quads, and a change
 * of texture also ends the batch and fetches the next. For each batch the order is
 * BeginUpdateMesh, then UpdateMesh per run, then EndUpdateMesh, which uploads the result. The
 * builder ends one batch before it begins the next, and each batch fills the scratch arrays from
 * element 0. Sorting and run detection use ids stored in the record when its sprite was set,
 * without reading the sprite again.
 */
#include "tilerender/SpriteSR.h"

#include <algorithm>
#include <bit>
#include <limits>
#include <memory>

#include "core/log/Log.h"
#include "engine/content/EngineTypes.h"
#include "engine/math/Bounds.h"
#include "engine/objects/SceneObject.h"
#include "resources/assets/ShaderLoad.h"
#include "runtime/Format.h"
#include "runtime/Registry.h"

namespace BF {

const std::string SpriteSR::_MainTex = "_MainTex";

// Records -------------------------------------------------------------------

SpriteSR::Renderer* SpriteSR::Renderer::Create() {
    // Gives up the pool pointer's ownership: the caller now owns the record and must call Release
    // once.
    return Buff<Renderer>::Get().release();
}

void SpriteSR::Renderer::Release() {
    Buff<Renderer>::Free(Buff<Renderer>::Ptr(this));
}

SpriteSR::Renderer::~Renderer() {
    PlainRefs::Instance().Forget(refSerial);
}

void SpriteSR::Renderer::Free() {
    // Pooled: what hot code still holds of it reads as null.
    PlainRefs::Instance().Forget(refSerial);
    // localPosition is not reset, so whoever takes the record next must set it.
    custom_ = nullptr;
    textureInstance = 0;
    spriteInstance = 0;
    sprite_ = nullptr;
    sr = nullptr;
    color = DefaultColor;
    state = 0;
}

// The ids are copied now and do not follow later changes: if the sprite gets another texture, set
// it again. A null sprite gives 0 for both ids, and a sprite without a texture gives
// textureInstance 0.
void SpriteSR::Renderer::sprite(engine::Sprite* s) {
    sprite_ = s;
    spriteInstance = s ? s->GetInstanceID() : 0;
    engine::Texture2D* t = s ? s->texture() : nullptr;
    textureInstance = t ? t->GetInstanceID() : 0;
}

std::string SpriteSR::Renderer::ToString() const {
    const std::string name = engine::IsAlive(sprite_) ? sprite_->name() : std::string("null");
    const std::string pos = rt::Format("({0}, {1}, {2})", localPosition.x, localPosition.y, localPosition.z);
    const std::string col =
        rt::Format("RGBA({0}, {1}, {2}, {3})", int(color.r), int(color.g), int(color.b), int(color.a));
    return rt::Format("{0} localPosition:{1} color:{2} enabled:{3}", name, pos, col,
                      enabled() ? "True" : "False");
}

// The batch -----------------------------------------------------------------

void SpriteSR::Init(engine::Texture* texture, engine::Material* mat) {
    // Without a material the batch makes its own and puts the texture in it. With one, the texture
    // goes into the property block, so batches sharing the material can show different textures.
    // The block is cleared first, or a texture from an earlier shared setup would override the
    // batch's own material.
    sProperties_.Clear();
    // materialIsDestroy marks ownership: only a material made here is destroyed, never one passed
    // in.
    if (materialIsDestroy) {
        if (engine::Material* old = material.get()) engine::Object::Destroy(old);
        materialIsDestroy = false;
    }
    if (!mat) {
        mat = engine::Material::Create(ShaderUtils::Unlit_Transparent(), "SpriteSR");
        mat->SetTexture(_MainTex, texture);
        materialIsDestroy = true;
    } else {
        sProperties_.SetTexture(_MainTex, texture);
    }
    material = mat;
    CheckInit();
    // Comes after CheckInit, which may only now have found the mesh renderer.
    if (auto* r = meshRenderer.get()) r->SetPropertyBlock(sProperties_);
}

// Can be called repeatedly and fills in only what is missing, though the material is assigned each
// time. The mesh is attached to the filter only when it is made, so the filter must be on the
// object by then.
void SpriteSR::CheckInit() {
    engine::SceneObject* so = sceneObject();
    if (!so) return;
    if (!meshRenderer.get()) meshRenderer = so->GetComponent<engine::MeshRenderer>();
    if (!meshFilter.get()) meshFilter = so->GetComponent<engine::MeshFilter>();
    if (auto* r = meshRenderer.get()) r->sharedMaterial(material.get());
    if (!mesh_.get()) {
        engine::Mesh* m = engine::Mesh::Create("SpriteSR");
        m->MarkDynamic();
        mesh_ = m;
        if (auto* f = meshFilter.get()) f->sharedMesh(m);
    }
}

void SpriteSR::BeginUpdateMesh() {
    CheckInit();
    verticeCount = 0;
    constexpr float inf = std::numeric_limits<float>::infinity();
    // An inverted box: the first quad's min and max replace both ends, with no special case for
    // it.
    boundsMin_ = engine::Vector3(inf, inf, inf);
    boundsMax_ = engine::Vector3(-inf, -inf, -inf);
    if (auto* r = meshRenderer.get()) r->enabled(false);
}

// The four arrays grow together, and only the size of sVertices is tested. UpdateMesh appends
// behind earlier runs, so growing must keep their contents. The pointers hold only until the next
// growth.
void SpriteSR::GetMeshData(int32_t count, engine::Vector3*& vertices, engine::Color32*& colors,
                           engine::Vector2*& uvs, uint16_t*& indexs) {
    if (int32_t(sVertices.size()) < count) {
        GetArray(sVertices, count);
        GetArray(sColors, count);
        GetArray(sUvs, count);
        GetArray(sIndexs, count);
    }
    vertices = sVertices.data();
    colors = sColors.data();
    uvs = sUvs.data();
    indexs = sIndexs.data();
}

// Assigning new vectors gives the memory back, which a resize would not. 1024 elements hold 256
// quads. Don't call it while records are being collected or a batch is being written, as both
// would lose their data.
void SpriteSR::ShrinkScratch() {
    sVertices = std::vector<engine::Vector3>(1024);
    sColors = std::vector<engine::Color32>(1024);
    sUvs = std::vector<engine::Vector2>(1024);
    sIndexs = std::vector<uint16_t>(1024);
    // The new index array holds only zeros, so UpdateMesh must write the pattern again from the
    // start.
    sIndexsWritten = 0;
    sIndexs32 = {};
    SpriteSRHelper::sKeyed = {};
    SpriteSRHelper::sKeyedSwap = {};
    SpriteSRHelper::sKeyedCount = 0;
}

// Appends one quad per record, all with the same sprite and size. With 8 vertices already written,
// three records fill 8 to 19 and verticeCount becomes 20.
void SpriteSR::UpdateMesh(engine::Sprite* sprite, float sizeX, float sizeY,
                          const std::vector<Renderer*>& records) {
    if (records.empty()) return;
    // uMin, vMin, uMax, vMax; corners TL, TR, BL, BR.
    const engine::Vector4 uv = sprite ? sprite->outerUV() : engine::Vector4(0, 0, 1, 1);
    // A sprite on the left half of its texture has uv (0, 0, 0.5, 1), giving TL (0, 1), TR (0.5,
    // 1), BL (0, 0) and BR (0.5, 0).
    SpriteUvs[0] = {uv.x, uv.w};
    SpriteUvs[1] = {uv.z, uv.w};
    SpriteUvs[2] = {uv.x, uv.y};
    SpriteUvs[3] = {uv.z, uv.y};
    const int32_t base = verticeCount;
    const int32_t count = base + 4 * int32_t(records.size());
    engine::Vector3* v;
    engine::Color32* c;
    engine::Vector2* t;
    uint16_t* ix;
    GetMeshData(count, v, c, t, ix);
    verticeCount = count;
    // The record's position is the centre of its quad. A negative size mirrors the quad, which is
    // why the box below takes min and max of both signs.
    const float hx = sizeX / 2, hy = sizeY / 2;
    const engine::Vector2 uv0 = SpriteUvs[0], uv1 = SpriteUvs[1], uv2 = SpriteUvs[2], uv3 = SpriteUvs[3];
    // The box of the run: corner offsets as written, whatever the sign of the size.
    const float loX = std::min(-hx, hx), hiX = std::max(-hx, hx);
    const float loY = std::min(-hy, hy), hiY = std::max(-hy, hy);
    engine::Vector3 mn = boundsMin_, mx = boundsMax_;
    int32_t i = base;
    const size_t n = records.size();
    Renderer* const* list = records.data();
    for (size_t k = 0; k < n; ++k) {
        // Records are pooled objects spread over the heap: ask for one a few ahead.
        if (k + 8 < n) __builtin_prefetch(list[k + 8]);
        const Renderer* r = list[k];
        const engine::Vector3 p = r->localPosition;
        const engine::Color32 col = r->color;
        v[i] = {p.x - hx, p.y + hy, p.z};
        v[i + 1] = {p.x + hx, p.y + hy, p.z};
        v[i + 2] = {p.x - hx, p.y - hy, p.z};
        v[i + 3] = {p.x + hx, p.y - hy, p.z};
        c[i] = col;
        c[i + 1] = col;
        c[i + 2] = col;
        c[i + 3] = col;
        t[i] = uv0;
        t[i + 1] = uv1;
        t[i + 2] = uv2;
        t[i + 3] = uv3;
        mn.x = std::min(mn.x, p.x + loX);
        mx.x = std::max(mx.x, p.x + hiX);
        mn.y = std::min(mn.y, p.y + loY);
        mx.y = std::max(mx.y, p.y + hiY);
        mn.z = std::min(mn.z, p.z);
        mx.z = std::max(mx.z, p.z);
        i += 4;
    }
    boundsMin_ = mn;
    boundsMax_ = mx;
    // Indices i, i+1, i+3, i+2 per quad; past 65,536 vertices these wrap and
    // EndUpdateMesh uploads 32-bit ones instead.
    for (int32_t k = std::max(sIndexsWritten, base); k < count; k += 4) {
        ix[k] = uint16_t(k);
        ix[k + 1] = uint16_t(k + 1);
        // TL, TR, BR, BL goes round the edge of the quad; taking the corners in vertex order would
        // cross it over itself.
        ix[k + 2] = uint16_t(k + 3);
        ix[k + 3] = uint16_t(k + 2);
    }
    sIndexsWritten = std::max(sIndexsWritten, count);
}

void SpriteSR::EndUpdateMesh() {
    engine::Mesh* m = mesh_.get();
    if (m) {
        // Runs even when nothing was written, so an emptied batch does not keep its old quads.
        m->Clear(false);
        if (verticeCount > 0) {
            // 16,385 quads need 65,540 vertices, and the last index, 65,539, does not fit in 16
            // bits. The wide indices are built afresh because the stored ones have wrapped.
            const bool wide = verticeCount > engine::Mesh::kMaxVertices16;
            m->indexFormat(wide ? engine::IndexFormat::UInt32 : engine::IndexFormat::UInt16);
            m->SetVertices(sVertices, 0, verticeCount);
            m->SetColors(sColors, 0, verticeCount);
            m->SetUVs(0, sUvs, 0, verticeCount);
            if (wide) {
                if (int32_t(sIndexs32.size()) < verticeCount) sIndexs32.resize(size_t(verticeCount));
                for (int32_t i = 0; i < verticeCount; i += 4) {
                    sIndexs32[size_t(i)] = i;
                    sIndexs32[size_t(i) + 1] = i + 1;
                    sIndexs32[size_t(i) + 2] = i + 3;
                    sIndexs32[size_t(i) + 3] = i + 2;
                }
                m->SetIndices(sIndexs32, 0, verticeCount, engine::MeshTopology::Quads, 0, false, 0);
            } else {
                m->SetIndices(sIndexs, 0, verticeCount, engine::MeshTopology::Quads, 0, false, 0);
            }
            // Every vertex is used, so the box of the written quads is the mesh's bounds.
            engine::Bounds b;
            // Set only when there are vertices: with none, the box is still the inverted infinite
            // one.
            b.SetMinMax(boundsMin_, boundsMax_);
            m->bounds(b);
        }
    }
    if (auto* r = meshRenderer.get()) r->enabled(verticeCount > 0 && m);
}

// Empties and hides the batch but keeps its mesh and material for the next build; OnDestroy is
// what frees them.
void SpriteSR::Release() {
    verticeCount = 0;
    if (engine::Mesh* m = mesh_.get()) m->Clear(false);
    if (auto* r = meshRenderer.get()) r->enabled(false);
}

void SpriteSR::OnDestroy() {
    if (materialIsDestroy) {
        if (engine::Material* m = material.get()) engine::Object::DestroyImmediate(m);
        materialIsDestroy = false;
    }
    material.reset();
    if (engine::Mesh* m = mesh_.get()) engine::Object::DestroyImmediate(m);
    mesh_.reset();
}

namespace {
// All three comparisons put the larger value first, so records lower down come later in the mesh.
// KindOf recognises these functions by address.
bool ByY(const SpriteSR::Renderer* a, const SpriteSR::Renderer* b) {
    return a->localPosition.y > b->localPosition.y;
}
bool ByTexture(const SpriteSR::Renderer* a, const SpriteSR::Renderer* b) {
    return a->textureInstance > b->textureInstance;
}
bool BySprite(const SpriteSR::Renderer* a, const SpriteSR::Renderer* b) {
    return a->spriteInstance > b->spriteInstance;
}
}  // namespace

SpriteSR::Comparison SpriteSR::SortLocalPositionY() {
    return &ByY;
}
SpriteSR::Comparison SpriteSR::SortTextureInstance() {
    return &ByTexture;
}
SpriteSR::Comparison SpriteSR::SortSpriteInstance() {
    return &BySprite;
}

// The builder ---------------------------------------------------------------

void SpriteSRHelper::Begin() {
    sRenderers.clear();
    sRefresh.clear();
    sKeyedCount = 0;
    sKeyKind = KeyKind::None;
}

// Grows from 0 to 1024, then doubles, so adding entries one by one seldom reallocates.
void SpriteSRHelper::GrowKeyed() {
    sKeyed.resize(std::max<size_t>(1024, sKeyed.size() * 2));
}

// Fixes the kind of sort key before collecting. Pass Build the same comparison, or the keys are
// thrown away and made again.
void SpriteSRHelper::Begin(SpriteSR::Comparison comparison) {
    Begin();
    sKeyKind = KindOf(comparison);
}

SpriteSRHelper::KeyKind SpriteSRHelper::KindOf(SpriteSR::Comparison comparison) {
    if (comparison == &ByY) return KeyKind::Y;
    if (comparison == &ByTexture) return KeyKind::Texture;
    if (comparison == &BySprite) return KeyKind::Sprite;
    return KeyKind::None;
}

// Orders the entries by rising key and returns the buffer that holds the result, either sKeyed or
// sKeyedSwap. Use the returned pointer, not sKeyed.
SpriteSRHelper::Keyed* SpriteSRHelper::SortKeyed(size_t n) {
    Keyed* a = sKeyed.data();
    // Already in order, or in reverse order (equal keys may come in any
    // order): no sort. Records enumerated row by row are often so.
    size_t up = 1, down = 1;
    while (up < n && a[up - 1].key <= a[up].key) ++up;
    if (up == n) return a;
    while (down < n && a[down - 1].key >= a[down].key) ++down;
    if (down == n) {
        // Keys 5, 4, 4, 1 become 1, 4, 4, 5.
        std::reverse(a, a + n);
        return a;
    }
    if (n < 64) {
        std::sort(a, a + n, [](const Keyed& x, const Keyed& y) { return x.key < y.key; });
        return a;
    }
    // Least significant byte first, four passes; a byte that is the same in
    // every key needs no pass (ids of one build share their high bytes).
    if (sKeyedSwap.size() < n) sKeyedSwap.resize(n);
    // One read of the keys counts the digits for all four passes. This works because a pass only
    // reorders entries and leaves the totals for each byte unchanged.
    uint32_t counts[4][256] = {};
    for (size_t k = 0; k < n; ++k) {
        const uint32_t key = a[k].key;
        ++counts[0][key & 0xFF];
        ++counts[1][(key >> 8) & 0xFF];
        ++counts[2][(key >> 16) & 0xFF];
        ++counts[3][key >> 24];
    }
    Keyed* b = sKeyedSwap.data();
    for (int pass = 0; pass < 4; ++pass) {
        uint32_t* c = counts[pass];
        const int shift = pass * 8;
        // If the first key's byte occurs n times, every key has it.
        if (c[(a[0].key >> shift) & 0xFF] == n) continue;
        uint32_t sum = 0;
        for (int d = 0; d < 256; ++d) {
            const uint32_t here = c[d];
            // Turns counts into start positions: 2, 0, 3 become 0, 2, 2.
            c[d] = sum;
            sum += here;
        }
        // Must go forwards, so entries with equal digits keep the order the lower bytes gave them.
        for (size_t k = 0; k < n; ++k) b[c[(a[k].key >> shift) & 0xFF]++] = a[k];
        std::swap(a, b);
    }
    return a;
}

void SpriteSRHelper::Build(SpriteSR::Comparison comparison, const GetSR& getSR, const GetSize& getSize) {
    KeyKind kind = sKeyKind;
    // The kind serves one build only; without a new Begin(comparison), the next one makes its keys
    // from sRenderers.
    sKeyKind = KeyKind::None;
    if (kind != KeyKind::None && kind != KindOf(comparison)) {
        // Keys taken for another order: start again from the records.
        sRenderers.clear();
        for (size_t k = 0; k < sKeyedCount; ++k) sRenderers.push_back(sKeyed[k].record);
        kind = KeyKind::None;
    }
    Keyed* sorted = nullptr;
    size_t n = 0;
    if (kind != KeyKind::None) {
        n = sKeyedCount;
        // Returns before getSR is asked, so no batch is begun or emptied.
        if (n == 0) return;
        sorted = SortKeyed(n);
        sRenderers.resize(n);
        for (size_t k = 0; k < n; ++k) sRenderers[k] = sorted[k].record;
    } else {
        n = sRenderers.size();
        if (n == 0) return;
        if (sKeyed.size() < n) sKeyed.resize(n);
        sKeyedCount = n;
        const KeyKind known = KindOf(comparison);
        for (size_t k = 0; k < n; ++k) {
            Renderer* r = sRenderers[k];
            // The comparisons put larger values first while SortKeyed sorts upwards, hence the
            // descending keys. A caller's own comparison gets 0, and these entries are replaced
            // after its sort.
            const uint32_t key = known == KeyKind::Y         ? DescendingKey(r->localPosition.y)
                                 : known == KeyKind::Texture ? DescendingKey(r->textureInstance)
                                 : known == KeyKind::Sprite  ? DescendingKey(r->spriteInstance)
                                                             : 0u;
            sKeyed[k] = Keyed::Of(key, r);
        }
        if (known != KeyKind::None) {
            sorted = SortKeyed(n);
            for (size_t k = 0; k < n; ++k) sRenderers[k] = sorted[k].record;
        } else {
            // A comparison of the caller's own.
            if (comparison) std::sort(sRenderers.begin(), sRenderers.end(), comparison);
            // std::sort moved only the record pointers, so the entries are made again to match.
            for (size_t k = 0; k < n; ++k) sKeyed[k] = Keyed::Of(0, sRenderers[k]);
            sorted = sKeyed.data();
        }
    }
    // Runs and batches, read from the ordered entries.
    const Keyed* prev = &sorted[0];
    int32_t index = 0;
    SpriteSR* batch = getSR ? getSR(0, prev->record) : nullptr;
    // The size is asked once, for the first record, and used for the whole run. Without a batch
    // the run is dropped and the walk goes on.
    auto write = [&](Renderer* first) {
        if (!batch) return;
        const engine::Vector2 size = getSize ? getSize(first) : engine::Vector2(0, 0);
        batch->UpdateMesh(first->sprite_, size.x, size.y, sRefresh);
    };
    if (batch) batch->BeginUpdateMesh();
    sRefresh.push_back(prev->record);
    for (size_t k = 1; k < n; ++k) {
        const Keyed* cur = &sorted[k];
        // Only neighbours are compared. Sprites A, A, B, A on one texture make three runs in one
        // batch; textures T, U, T make three batches, so an order that mixes textures costs more
        // of them.
        if (cur->sprite == prev->sprite) {
            sRefresh.push_back(cur->record);
            continue;
        }
        // The finished run must be written before its list is cleared and before the batch
        // changes.
        write(prev->record);
        sRefresh.clear();
        if (cur->texture != prev->texture) {
            if (batch) batch->EndUpdateMesh();
            ++index;
            batch = getSR ? getSR(index, cur->record) : nullptr;
            if (batch) batch->BeginUpdateMesh();
        }
        sRefresh.push_back(cur->record);
        // prev moves only when a run starts, so it is always the run's first record.
        prev = cur;
    }
    write(prev->record);
    if (batch) batch->EndUpdateMesh();
    sRefresh.clear();
}

}  // namespace BF

// Init unwraps its handles, so an unset or destroyed material arrives as null and the batch makes
// its own.
DURU_REGISTER_TYPES(RegisterSpriteSR) {
    engine::ComponentClass<BF::SpriteSR>(m, "BF.SpriteSR")
        .Base<engine::Behaviour>()
        .Field("meshRenderer", &BF::SpriteSR::meshRenderer)
        .Field("meshFilter", &BF::SpriteSR::meshFilter)
        .Field("material", &BF::SpriteSR::material)
        .Field("materialIsDestroy", &BF::SpriteSR::materialIsDestroy)
        .Field("verticeCount", &BF::SpriteSR::verticeCount)
        .Method(
            "Init", +[](BF::SpriteSR& s, engine::Handle<engine::Texture> t,
                        engine::Handle<engine::Material> mat) { s.Init(t.get(), mat.get()); })
        .Method("CheckInit", &BF::SpriteSR::CheckInit)
        .Method("BeginUpdateMesh", &BF::SpriteSR::BeginUpdateMesh)
        .Method("EndUpdateMesh", &BF::SpriteSR::EndUpdateMesh)
        .Method("Release", &BF::SpriteSR::Release);
}
