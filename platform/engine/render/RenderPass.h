#pragma once
// The render pass: what the cameras draw each frame, in which order.
//
// Each frame's Render phase draws the enabled cameras on active objects:
// first those with a target texture, then those that draw on the screen,
// each group by depth, then creation order (so a texture shown on screen
// holds this frame's picture). For one camera:
//   1. Camera::onPreCull, then "OnPreCull" to the camera's object;
//   2. culling: enabled renderers on active objects whose layer is in the
//      camera's mask and whose bounds meet the view; a renderer seen for the
//      first time since it was last unseen gets "OnBecameVisible", and every
//      culled-in renderer's object gets "OnWillRenderObject"; draw sources
//      add their items;
//   3. "OnPreRender" to the camera's object, then Camera::onPreRender;
//   4. clearing and drawing, into the camera's target, or into a temporary
//      texture when its object has image effects (behaviours answering
//      "OnRenderImage");
//   5. "OnRenderObject" to every active object that answers it, then
//      "OnPostRender" to the camera's object and Camera::onPostRender;
//   6. the image effects in component order: "OnRenderImage(source,
//      destination)", the first source the temporary, each destination a new
//      temporary, the last one the camera's target (null: the screen).
// After the last camera, renderers that no camera saw this frame get
// "OnBecameInvisible", and the screen-overlay draw sources draw onto the
// screen over whatever the cameras drew there (the screen's depth and
// stencil are cleared first).
//
// Drawing order within a camera: items of queue <= 2500 first, by queue, then
// sorting layer value, then order in the layer; items above 2500 by sorting
// layer value, order in the layer, then queue. Ties go far to near (camera
// space z of the item's position), then by registration.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/math/Color.h"
#include "engine/math/Matrix4x4.h"
#include "engine/math/Rect.h"
#include "engine/math/Vector.h"
#include "engine/objects/Object.h"

namespace engine {

class Camera;
class Component;
class Material;
class MaterialPropertyBlock;
class Mesh;
class RenderTexture;
class Texture;

// A stencil test and what a passing draw writes.
struct DrawStencil {
    enum class Compare : uint8_t { Always, Equal, NotEqual, Less, LessEqual, Greater, GreaterEqual, Never };
    enum class Op : uint8_t { Keep, Replace, IncrementSaturate, DecrementSaturate, Zero };
    bool enabled = false;
    uint8_t reference = 0;
    uint8_t readMask = 255;
    uint8_t writeMask = 255;
    Compare compare = Compare::Always;
    Op pass = Op::Keep;
    // Draws only into the stencil (a mask's own picture is not shown).
    bool colorMaskOff = false;
};

// One thing to draw, as the renderers and the draw sources hand it in.
struct DrawItem {
    const Material* material = nullptr;
    const MaterialPropertyBlock* block = nullptr;  // may be null
    const Texture* mainTexture = nullptr;          // a sprite's texture: wins over "_MainTex"
    const Texture* alphaTexture = nullptr;         // its split alpha (UI program), or none
    // A mesh's sub-mesh, or a range of the collector's own vertices and indices.
    const Mesh* mesh = nullptr;
    int32_t subMesh = 0;
    uint32_t firstVertex = 0, vertexCount = 0, firstIndex = 0, indexCount = 0;
    bool lines = false;                                // the own range is line pairs
    Matrix4x4 localToWorld = Matrix4x4::identity();
    Color rendererColor{1, 1, 1, 1};                   // "_RendererColor"
    // Order.
    int32_t sortingLayerID = 0;
    int32_t sortingOrder = 0;
    int32_t queue = -1;                                // -1: the material's
    Vector3 sortPosition;                              // world; sets the far-to-near tie-break
    // UI: an optional clip rectangle in target pixels and a stencil test.
    std::optional<Rect> clipRect;
    DrawStencil stencil;
    // Pixels whose alpha is below 0.001 leave no trace (a mask's own picture).
    bool alphaClip = false;
    // Who asked: a renderer's or a source's object id, for the draw list.
    int32_t ownerId = 0;
    uint64_t registration = 0;
};

// Items with their own vertex data: the ranges of `items` index the arrays here.
struct DrawGeometry {
    std::vector<Vector3> positions;
    std::vector<Vector2> uvs;
    std::vector<Color> colors;
    std::vector<uint32_t> indices;
    std::vector<DrawItem> items;

    // Adds triangles (or line pairs) of local vertices; the item's range is set here.
    DrawItem& AddTriangles(const DrawItem& item, std::span<const Vector3> positions, std::span<const Vector2> uvs,
                           std::span<const Color> colors, std::span<const uint32_t> indices);
    void Clear();
};

// A run of draws whose sort keys differ only in their registration, which
// counts up through the run (a UI canvas's graphics): sorted as one, by its
// first item, and drawn in its own order, which is the order sorting them
// one by one gives. A source may keep a batch and hand the same one in again
// in later frames while nothing in it changed.
using DrawBatch = DrawGeometry;

// Collects what one camera draws this frame. Vertex data added here, and the
// batches, live until the camera has drawn.
struct DrawCollector : DrawGeometry {
    std::vector<std::shared_ptr<const DrawBatch>> batches;

    DrawItem& AddMesh(const DrawItem& item);
    // An empty batch is left out.
    void AddBatch(std::shared_ptr<const DrawBatch> batch);
    void Clear();
};

// What UI canvases implement to take part in the pass.
class IDrawSource {
public:
    virtual ~IDrawSource() = default;
    // The items this source draws for `camera`; null for the screen-overlay pass.
    virtual void CollectDraws(const Camera* camera, DrawCollector& out) = 0;
};

struct DrawSourceHandle {
    uint32_t slot = 0;  // 1-based
    uint32_t generation = 0;
    explicit operator bool() const noexcept { return slot != 0; }
};

// One line of the draw list: what was drawn, for whom, with what.
struct DrawRecord {
    int32_t cameraId = 0;   // 0: the screen-overlay pass
    int32_t ownerId = 0;
    std::string owner;      // the drawing object's name
    std::string material;
    std::string shader;
    int32_t queue = 0;
    int32_t sortingLayerID = 0;
    int32_t sortingOrder = 0;
    int32_t targetId = 0;   // the texture drawn into; 0 for the screen
};

class RenderPass {
public:
    // Everything of one frame: the Render phase's entry.
    static void RenderFrame();
    // One camera now (Camera::Render and RenderDontRestore).
    static void RenderCamera(Camera* camera, bool restoreTarget);

    // Draw sources: `owner` is the component that keeps the source alive; a
    // source whose owner is gone (or not active and enabled) is skipped.
    // Overlay sources draw onto the screen after every camera.
    static DrawSourceHandle AddDrawSource(Component* owner, IDrawSource* source, bool screenOverlay = false);
    static bool RemoveDrawSource(DrawSourceHandle handle);

    // The draw list of this frame (since the last RenderFrame began), in order.
    static const std::vector<DrawRecord>& drawList();
    // Whether the pass keeps a draw list at all (on by default).
    static bool recordDrawList;

    // Draws `source` into `destination` (null: the screen) through the
    // material's program, with "_MainTex" set to `source`.
    static void Blit(Texture* source, RenderTexture* destination, const Material* material, int32_t pass = 0);

    // Internal: the camera drawn now.
    static void SetCurrentCamera(Camera* camera);
    // Forgets sources and the draw list (a new world).
    static void Reset();
};

}  // namespace engine
