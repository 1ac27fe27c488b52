/*
 * Turns a texture and an orthographic camera into a flat mesh sized from the camera's view. In
 * both components a new texture or a Refresh makes sure that renderer, filter, material and mesh
 * exist, finds the picture and view sizes, collects quads in vertex, uv and index lists and
 * uploads them. Missing or unusable input switches the renderer off and leaves the old mesh as it
 * was; the next Refresh that succeeds switches it on again. CameraBG builds one covering quad,
 * while CameraBGEx builds a run of tiles through lists that its instances share.
 */
#include "camera/CameraBG.h"

#include <cmath>

#include "core/log/Log.h"
#include "engine/content/EngineTypes.h"
#include "engine/objects/SceneObject.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture.h"
#include "grids/QuadRenderer.h"
#include "runtime/Registry.h"

namespace BF {

namespace {

constexpr int32_t kQueue = 1000;  // drawn before the scene

// The object's mesh renderer, added when missing.
engine::MeshRenderer* RendererOn(engine::Behaviour& self, engine::Handle<engine::MeshRenderer>& cached) {
    // The lookup runs only while the handle is empty. Without a scene object the result is null,
    // so callers test it.
    if (!cached && self.sceneObject()) {
        cached = self.sceneObject()->GetComponent<engine::MeshRenderer>();
        if (!cached) cached = self.sceneObject()->AddComponent<engine::MeshRenderer>();
    }
    return cached.get();
}

// Looked up on every call instead of being cached; null when there is no scene object.
engine::MeshFilter* FilterOn(engine::Behaviour& self) {
    engine::SceneObject* go = self.sceneObject();
    if (!go) return nullptr;
    auto* f = go->GetComponent<engine::MeshFilter>();
    return f ? f : go->AddComponent<engine::MeshFilter>();
}

// The material and the dynamic mesh of a background, made once.
void MakeMaterialAndMesh(engine::Behaviour& self, engine::Handle<engine::MeshRenderer>& renderer,
                         engine::Handle<engine::Material>& material, engine::Handle<engine::Mesh>& mesh,
                         engine::Texture* texture) {
    // Material and mesh are made only while their handles are empty, but the texture and the links
    // to renderer and filter are set on every call. Repeating the call is therefore cheap and
    // picks up a changed texture, null included.
    if (!material) {
        material = engine::Material::Create(QuadRenderer::Unlit_Texture(), self.name());
        material->renderQueue(kQueue);
    }
    material->mainTexture(texture);
    if (auto* r = RendererOn(self, renderer)) r->sharedMaterial(material.get());
    if (!mesh) {
        mesh = engine::Mesh::Create(self.name());
        mesh->MarkDynamic();
    }
    if (auto* f = FilterOn(self)) f->sharedMesh(mesh.get());
}

// The camera's view in world units: 2 x orthographic size high, as wide as
// the pixel aspect gives. False (logged) when either is unusable.
bool ViewSize(const char* who, const engine::Camera& camera, float& U, float& V) {
    // Size 5 on a 1920 x 1080 screen gives V = 10 and U = 17.78. U and V are left untouched when
    // the result is false.
    const float S = camera.orthographicSize();
    const int32_t pw = camera.pixelWidth(), ph = camera.pixelHeight();
    if (!(std::isfinite(S) && S > 0) || pw <= 0 || ph <= 0) {
        Log::Error("{0}: the camera's view is empty (size {1}, {2}x{3} pixels)", who, S, pw, ph);
        return false;
    }
    V = 2.0f * S;
    U = V * float(pw) / float(ph);
    return true;
}

// Adds one W x H quad centred on (cx, cy), u running 1 to 0 when mirrored.
void AddTile(std::vector<engine::Vector3>& v, std::vector<engine::Vector2>& uv, std::vector<int32_t>& idx,
             float cx, float cy, float W, float H, bool mirrored) {
    // Indices count from the vertices already in the list, so several tiles can share one mesh.
    // The list must be empty before the first tile.
    const int32_t b = int32_t(v.size());
    const float hw = W / 2, hh = H / 2;
    v.push_back({cx - hw, cy - hh, 0});
    v.push_back({cx + hw, cy - hh, 0});
    v.push_back({cx + hw, cy + hh, 0});
    v.push_back({cx - hw, cy + hh, 0});
    // A mirrored tile starts with the column its left neighbour ends with, so tiles laid edge to
    // edge meet without a visible jump.
    const float u0 = mirrored ? 1.0f : 0.0f, u1 = mirrored ? 0.0f : 1.0f;
    uv.push_back({u0, 0});
    uv.push_back({u1, 0});
    uv.push_back({u1, 1});
    uv.push_back({u0, 1});
    // Corners run bottom left, bottom right, top right, top left from b. The triangles are b, b+3,
    // b+1 and b+1, b+3, b+2, both clockwise with x to the right and y up; another order would turn
    // the faces round.
    for (int32_t k : {b, b + 3, b + 1, b + 1, b + 3, b + 2}) idx.push_back(k);
}

void Fill(engine::Mesh& mesh, std::span<const engine::Vector3> v, std::span<const engine::Vector2> uv,
          std::span<const int32_t> idx) {
    // Cleared first, so that old indices do not remain beside a shorter vertex list.
    mesh.Clear();
    mesh.SetVertices(v);
    mesh.SetUVs(0, uv);
    mesh.SetIndices(idx, engine::MeshTopology::Triangles, 0, true);
}

void Hide(engine::MeshRenderer* r) {
    if (r) r->enabled(false);
}

}  // namespace

// [SECTION] CameraBG ------------------------------------------------------------

engine::MeshRenderer* CameraBG::meshRenderer() {
    return RendererOn(*this, meshRenderer_);
}

void CameraBG::Init() {
    isInit = true;
    MakeMaterialAndMesh(*this, meshRenderer_, material_, mesh_, t2d.get());
}

void CameraBG::mainTexture(engine::Texture* texture) {
    // The flag matters as well as the texture: t2d is a public, registered field and may already
    // hold this texture before anything has been built.
    if (isInit && t2d.get() == texture) return;
    t2d = texture;
    Init();
    Refresh();
}

bool CameraBG::PictureSize(const engine::Texture* texture, float& w, float& h) const {
    if (!texture) return false;
    const std::string& name = texture->name();
    for (size_t i = 0; i < tsSize.Count(); ++i) {
        const TextureSize s = tsSize[i];
        if (s.name != name) continue;
        // The first entry with the name decides. If its size is unusable, the search stops with a
        // warning and a later duplicate is not tried.
        if (s.width > 0 && s.height > 0) {
            w = float(s.width), h = float(s.height);
            return true;
        }
        Log::Warning("CameraBG: the size entry of '{0}' is {1}x{2}; the default size is used", name, s.width,
                     s.height);
        break;
    }
    // Each side falls back on its own: src_width 1337 with src_height 0 and a 1024 x 512 texture
    // gives 1337 x 512.
    const int32_t sw = src_width > 0 ? src_width : texture->width();
    const int32_t sh = src_height > 0 ? src_height : texture->height();
    if (sw <= 0 || sh <= 0) return false;
    w = float(sw), h = float(sh);
    return true;
}

void CameraBG::Refresh() {
    if (!isInit) Init();
    engine::MeshRenderer* r = meshRenderer();
    engine::Texture* tex = t2d.get();
    engine::Camera* cam = camera.get();
    if (!tex || !cam) {
        Hide(r);
        return;
    }
    float w = 0, h = 0, U = 0, V = 0;
    if (!PictureSize(tex, w, h)) {
        Log::Error("CameraBG: no picture size for '{0}'; the background is hidden", tex->name());
        Hide(r);
        return;
    }
    if (!ViewSize("CameraBG", *cam, U, V)) {
        Hide(r);
        return;
    }
    // The quad must cover the view without distorting the picture. With 1337 x 750 the ratio is
    // about 1.783: a view 20 wide and 10 high is wider than 17.83, so the quad becomes 20 x 11.22
    // and overhangs in height. A view 17.78 wide gets 17.83 x 10 and overhangs at the sides.
    const float ratio = w / h;
    float W, H;
    if (U > ratio * V) {
        W = U;
        H = U / ratio;
    } else {
        W = ratio * V;
        H = V;
    }
    // Set again here because t2d can be assigned directly, without passing through mainTexture.
    if (material_) material_->mainTexture(tex);
    std::vector<engine::Vector3> v;
    std::vector<engine::Vector2> uv;
    std::vector<int32_t> idx;
    AddTile(v, uv, idx, 0, 0, W, H, false);
    if (engine::Mesh* m = mesh_.get()) Fill(*m, v, uv, idx);
    // Undoes an earlier Hide once the mesh is up to date.
    if (r) r->enabled(true);
}

// Destroys only the mesh and material made by this component; the texture and the camera were
// handed in and are left alone.
void CameraBG::OnDestroy() {
    if (mesh_) engine::Object::Destroy(mesh_.get());
    if (material_) engine::Object::Destroy(material_.get());
    mesh_ = nullptr;
    material_ = nullptr;
}

// [SECTION] CameraBGEx ----------------------------------------------------------

engine::MeshRenderer* CameraBGEx::meshRenderer() {
    return RendererOn(*this, meshRenderer_);
}

void CameraBGEx::Init() {
    isInit = true;
    MakeMaterialAndMesh(*this, meshRenderer_, material_, mesh_, t2d.get());
}

void CameraBGEx::mainTexture(engine::Texture* texture) {
    if (isInit && t2d.get() == texture) return;
    t2d = texture;
    Init();
    Refresh();
}

void CameraBGEx::Refresh() {
    // Runs on every refresh, not just the first: material_ is used below without a test and relies
    // on this call to have made it.
    Init();
    engine::MeshRenderer* r = meshRenderer();
    engine::Texture* tex = t2d.get();
    engine::Camera* cam = camera.get();
    if (!tex || !cam) {
        Hide(r);
        return;
    }
    // Chosen on each refresh because a new texture may differ in having alpha. The queue is set
    // after the shader, so the background keeps its place whichever shader is used.
    material_->shader(QuadRenderer::IsHasAlpha(tex) ? QuadRenderer::Unlit_Transparent()
                                                    : QuadRenderer::Unlit_Texture());
    material_->renderQueue(kQueue);
    material_->mainTexture(tex);
    const int32_t sw = src_width > 0 ? src_width : tex->width();
    const int32_t sh = src_height > 0 ? src_height : tex->height();
    float U = 0, V = 0;
    if (sw <= 0 || sh <= 0) {
        Log::Error("CameraBGEx: no picture size for '{0}'; the background is hidden", tex->name());
        Hide(r);
        return;
    }
    if (!ViewSize("CameraBGEx", *cam, U, V)) {
        Hide(r);
        return;
    }
    const float w = float(sw), h = float(sh);
    float W = 0, H = 0;
    // Height and Width fit one side of the view and let the other follow the proportions, so a
    // tile may leave part of the view open. Full starts from the height and changes to the width
    // when the tile is too narrow: a 400 x 800 picture in a 20 x 10 view first gives 5 x 10, then
    // 20 x 40. Values outside the enum are treated as Full.
    switch (tileType) {
        case TileType::Height:
            H = V;
            W = H * w / h;
            break;
        case TileType::Width:
            W = U;
            H = W * h / w;
            break;
        case TileType::Full:
        default:
            H = V;
            W = H * w / h;
            if (W < U) {
                W = U;
                H = U / (w / h);
            }
            break;
    }
    // Only the upper end is limited. A count of 0 or less builds no tiles and leaves an empty
    // mesh.
    int32_t tiles = count;
    if (tiles > kMaxTiles) {
        Log::Error("CameraBGEx: {0} tiles asked; {1} are built", tiles, kMaxTiles);
        tiles = kMaxTiles;
    }
    Build(W, H, tiles);
    if (r) r->enabled(true);
}

void CameraBGEx::Build(float W, float H, int32_t tiles) {
    // The shared lists are emptied whatever happens while filling them.
    struct Empty {
        // A destructor also runs when filling throws. Leftover entries would otherwise show up in
        // the next build, perhaps that of another instance. clear() keeps the capacity for reuse.
        ~Empty() {
            Vertexs.clear();
            Uvs.clear();
            Indexs.clear();
        }
    } empty;
    // The first tile is centred on the origin and each next one moves by a fraction of the tile's
    // own size. With W = 20 and offsetX = 1 the centres are 0, 20 and 40, edge to edge; with both
    // offsets 0 all tiles lie on top of each other.
    float x = 0, y = 0;
    for (int32_t i = 0; i < tiles; ++i) {
        AddTile(Vertexs, Uvs, Indexs, x, y, W, H, (i & 1) != 0);
        x += W * offsetX;
        y += H * offsetY;
    }
    if (engine::Mesh* m = mesh_.get()) Fill(*m, Vertexs, Uvs, Indexs);
}

void CameraBGEx::OnDestroy() {
    if (mesh_) engine::Object::Destroy(mesh_.get());
    if (material_) engine::Object::Destroy(material_.get());
    mesh_ = nullptr;
    material_ = nullptr;
}

}  // namespace BF

// The strings are the names the runtime knows these members by, so renaming a C++ member must not
// change them by accident. Writing a registered field rebuilds nothing by itself; Refresh has to
// be called afterwards.
DURU_REGISTER_TYPES(RegisterCameraBG) {
    using namespace BF;
    rt::Class<CameraBG::TextureSize>(m, "BF.CameraBG.TextureSize")
        .Serializable()
        .Field("name", &CameraBG::TextureSize::name)
        .Field("width", &CameraBG::TextureSize::width)
        .Field("height", &CameraBG::TextureSize::height);
    engine::ComponentClass<CameraBG>(m, "BF.CameraBG")
        .Base<engine::Behaviour>()
        .Field("t2d", &CameraBG::t2d)
        .Field("camera", &CameraBG::camera)
        .Field("src_width", &CameraBG::src_width)
        .Field("src_height", &CameraBG::src_height)
        .Field("tsSize", &CameraBG::tsSize)
        .Method("Refresh", &CameraBG::Refresh);
    rt::Enum<CameraBGEx::TileType>(m, "BF.CameraBGEx.TileType")
        .Value("Full", CameraBGEx::TileType::Full)
        .Value("Width", CameraBGEx::TileType::Width)
        .Value("Height", CameraBGEx::TileType::Height);
    engine::ComponentClass<CameraBGEx>(m, "BF.CameraBGEx")
        .Base<engine::Behaviour>()
        .Field("t2d", &CameraBGEx::t2d)
        .Field("offsetX", &CameraBGEx::offsetX)
        .Field("offsetY", &CameraBGEx::offsetY)
        .Field("count", &CameraBGEx::count)
        .Field("camera", &CameraBGEx::camera)
        .Field("src_width", &CameraBGEx::src_width)
        .Field("src_height", &CameraBGEx::src_height)
        .Field("tileType", &CameraBGEx::tileType)
        .Method("Refresh", &CameraBGEx::Refresh);
}
