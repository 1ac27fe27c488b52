#pragma once
// The software rasteriser: the draw interface cameras and blits use.
//
// A draw names its target (a render texture, or the screen), a resolved
// draw state (program, texture, colours, blending, depth and stencil) and
// geometry in clip space:
//
//   engine::DrawState s = engine::DrawState::For(engine::RasterProgram::Transparent);
//   s.mainTexture = texture;
//   engine::Raster::DrawMesh({rt}, *mesh, 0, viewProjection * model, s);
//
// Conventions:
// - Clip space as in OpenGL: a point is inside when -w <= x, y, z <= w. After
//   the divide, x and y from -1 to 1 span the viewport left to right and
//   bottom to top (row 0 is the bottom row, as in textures); z from -1 (near)
//   to 1 (far) becomes depth 0 .. 1. Primitives are clipped against the near
//   and far planes; x and y are cut to the viewport per pixel.
// - Pixel centres at (i + 0.5); triangles and quads cover a pixel whose
//   centre lies inside, edges by the top-left rule, both windings drawn.
//   Lines are one pixel wide: one pixel per pixel centre crossed along the
//   major axis, the end pixel left out (so strips do not draw joints twice);
//   points are the one pixel holding them.
// - Attributes (uv, colour) are interpolated perspective-correct.
// - Colour: c = program(texture sample, vertex colour, state); then with
//   blending rgb = c.rgb * c.a + d.rgb * (1 - c.a), a = c.a + d.a * (1 - c.a);
//   without it the target takes c. Depth is tested (less or equal) when the
//   state asks and the target has a depth buffer, written when asked.
//   Rows of one colour are worked out in 16-bit integer fractions, within
//   one step of 255 of the formula in float (docs/decisions/engine-render.md).
// - Geometry with a non-finite coordinate is refused (reported once per
//   draw); indices outside the vertices likewise.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "engine/math/Color.h"
#include "engine/math/Matrix4x4.h"
#include "engine/math/Rect.h"
#include "engine/math/Vector.h"
#include "engine/render/Mesh.h"

namespace engine {

class Texture;
class RenderTexture;
struct RasterSurface;

// The built-in pixel programs.
// - Opaque: texture x vertex colour x "_Color".
// - Transparent: the same, meant for blending.
// - Sprite: texture x vertex colour x "_Color" x "_RendererColor".
// - UI: texture x vertex colour x "_Color", with the clip rectangle and the
//   stencil test of the state.
// - Grey: as Transparent, then greyed.
// - Copy: the texture sample alone.
// - Blur: the mean of four bilinear samples at (+-r, +-r) texels around the
//   pixel, r = "_Radius" (radius 0 copies).
// - Error: magenta, what unknown programs draw.
// - UI Soft Mask, Grey Soft Mask: UI and Grey with the soft clip of the
//   state: alpha times the mask factor at the fragment's world x, y (see
//   DrawState's soft-mask values).
// Any program with the grey flag ("_GREY") greys its colour: rgb become
// 0.299 r + 0.587 g + 0.114 b.
enum class RasterProgram : uint8_t { Opaque, Transparent, Sprite, UI, Grey, Copy, Blur, Error, UISoftMask, GreySoftMask };

// Program names: "Opaque", "Transparent", "Sprite", "UI", "Grey", "Copy",
// "Blur", "Error", "UI Soft Mask", "Grey Soft Mask".
std::string_view RasterProgramName(RasterProgram program) noexcept;
// The program of that name; none when there is no such program.
std::optional<RasterProgram> FindRasterProgram(std::string_view name) noexcept;
// The program of that name, or Error for an unknown name, which is reported
// once per name ("Shader program '<name>' is unknown; drawn magenta").
RasterProgram ResolveRasterProgram(std::string_view name);
// Whether the program is drawn blended by default.
bool RasterProgramBlends(RasterProgram program) noexcept;
// Whether the program clips softly to DrawState's soft-mask values.
bool RasterProgramSoftMasks(RasterProgram program) noexcept;

// The engine's built-in shaders: shader name, the program it draws with and
// its render queue.
struct BuiltinShaderProgram {
    std::string_view shader;
    std::string_view program;
    int32_t queue;
};
// "Unlit/Texture" (Opaque, 2000), "Unlit/Color" (Opaque, 2000),
// "Unlit/Transparent" (Transparent, 3000), "Unlit/Transparent Cutout"
// (Transparent, 2450), "Sprites/Default" (Sprite, 3000), "UI/Default" (UI,
// 3000), "UI/Grey" (Grey, 3000), "Hidden/BlitCopy" (Copy, 2000),
// "Hidden/Blur" (Blur, 2000), "Hidden/InternalErrorShader" (Error, 2000).
std::span<const BuiltinShaderProgram> BuiltinShaderPrograms() noexcept;
// The entry for a shader name; null when it is none of them.
const BuiltinShaderProgram* FindBuiltinShaderProgram(std::string_view shader) noexcept;

enum class CompareFunction : uint8_t {
    Disabled = 0, Never = 1, Less = 2, Equal = 3, LessEqual = 4, Greater = 5, NotEqual = 6, GreaterEqual = 7,
    Always = 8,
};
enum class StencilOp : uint8_t {
    Keep = 0, Zero = 1, Replace = 2, IncrementSaturate = 3, DecrementSaturate = 4, Invert = 5, IncrementWrap = 6,
    DecrementWrap = 7,
};

// Everything a draw needs beyond its geometry, already resolved from
// materials, property blocks and globals.
struct DrawState {
    RasterProgram program = RasterProgram::Opaque;
    const Texture* mainTexture = nullptr;  // null: white
    // UI only: the main texture's alpha is read from this texture's red
    // channel (a split-alpha sprite); null: the main texture's own.
    const Texture* alphaTexture = nullptr;
    Color color = Color::white();          // "_Color"
    Color rendererColor = Color::white();  // "_RendererColor"
    float radius = 0.0f;                   // "_Radius"
    bool grey = false;                     // "_GREY"
    // The main texture's scale and offset: a vertex's uv is sampled at
    // uv * uvScale + uvOffset (values that are no numbers are ignored).
    Vector2 uvScale{1, 1};
    Vector2 uvOffset{0, 0};
    bool blend = false;
    bool depthTest = true;
    bool depthWrite = true;
    bool colorWrite = true;
    // Pixels whose final alpha is below 0.001 are dropped (no colour, depth
    // or stencil written), as masks need.
    bool alphaClip = false;
    // Pixels whose centre lies outside are not drawn (target pixels,
    // lower edges inclusive).
    std::optional<Rect> clipRect;
    // Stencil (only where the target has a stencil buffer): the pixel is
    // drawn when (ref & readMask) compares true with (stencil & readMask);
    // then passOp updates the stencil under writeMask.
    uint8_t stencilRef = 0;
    CompareFunction stencilComp = CompareFunction::Always;
    StencilOp stencilPass = StencilOp::Keep;
    uint8_t stencilReadMask = 255;
    uint8_t stencilWriteMask = 255;
    // The soft clip of the soft-mask programs, in world units ("_Min",
    // "_Max", "_SoftEdge" left, bottom, right, top, keyword "_OpenSoft").
    // With openSoft the alpha is multiplied by
    //   clamp01((x - min.x) / left) * clamp01((max.x - x) / right)
    //   * clamp01((y - min.y) / bottom) * clamp01((max.y - y) / top),
    // an edge of 0 (or less, or no number) being hard; without it the factor
    // is 1 inside [min, max] and 0 outside. Bounds that are no numbers clip
    // everything.
    Vector2 softMin{0, 0};
    Vector2 softMax{0, 0};
    Vector4 softEdge{0, 0, 0, 0};
    bool openSoft = false;

    // The program's defaults: blended programs blend and test depth without
    // writing it; opaque ones test and write. Copy and Blur neither test
    // nor write depth.
    static DrawState For(RasterProgram program) noexcept;
};

// A pixel rectangle of a target.
struct PixelRect {
    int32_t x = 0, y = 0, width = 0, height = 0;
    friend constexpr bool operator==(const PixelRect&, const PixelRect&) = default;
};

// Where a draw lands: a render texture, or the screen when null; the
// viewport in its pixels (empty: the whole target).
struct RasterTarget {
    RenderTexture* texture = nullptr;
    PixelRect viewport{};
};

// A vertex in clip space with its attributes.
struct RasterVertex {
    Vector4 position;
    Vector2 uv;
    Color color = Color::white();
    // World x, y, read by the soft-mask programs only.
    Vector2 world{0, 0};
};

// What one draw did (the pixel counts stay 0 on the screen while pixel work is off).
struct DrawResult {
    bool accepted = false;    // the input was valid and the draw was carried out
    int32_t primitives = 0;   // primitives handed to the rasteriser
    int64_t pixels = 0;       // pixels that passed every test
};

class Raster {
public:
    // The sub-mesh's vertices times `modelViewProjection`; uv channel 0 and
    // colours (white where the mesh has none). `modelToWorld` gives the
    // world positions that the soft-mask programs read (none: 0, 0).
    static DrawResult DrawMesh(const RasterTarget& target, const Mesh& mesh, int32_t submesh,
                               const Matrix4x4& modelViewProjection, const DrawState& state,
                               const Matrix4x4* modelToWorld = nullptr);
    // Already transformed vertices, indexed by `indices` (all vertices in
    // order when empty).
    static DrawResult DrawPrimitives(const RasterTarget& target, std::span<const RasterVertex> vertices,
                                     std::span<const uint32_t> indices, MeshTopology topology,
                                     const DrawState& state);

    // Clears the viewport's colour to `background` and/or its depth to
    // `depth` and stencil to 0.
    static void Clear(const RasterTarget& target, bool clearDepth, bool clearColor, Color background,
                      float depth = 1.0f);

    // Plain copy of `source` onto the whole of `destination` (null: the
    // screen); resampled bilinearly when the sizes differ. A null or
    // pixel-less source is reported and changes nothing.
    static bool Blit(const Texture* source, RenderTexture* destination);
    // A quad over the whole of `destination` drawn with `state` (mainTexture
    // is taken as the source; uv 0..1 across the target).
    static bool BlitQuad(RenderTexture* destination, const DrawState& state);

    // The size of a target (the screen's drawing size for null).
    static Vector2Int TargetSize(const RenderTexture* target) noexcept;
    // The surface behind a target; the screen's is sized to the screen.
    static RasterSurface& Surface(RenderTexture* target);

    // While off, draws on the screen are checked and counted but no pixel is
    // touched (clears and blits too). Render textures always draw: their
    // owners read them back.
    static bool pixelWork() noexcept;
    static void pixelWork(bool on) noexcept;

    // The screen's last whole frame: `PresentScreen` (called once the frame's
    // drawing is complete, overlays and GUI draws included) keeps a copy of the screen that
    // screenshots read, while the next frame draws over the screen itself.
    // A present after a frame that wrote no screen pixel (pixel work off)
    // copies nothing: the kept frame is that screen already.
    static void PresentScreen();
    // How many presents copied the screen (since the last Reset).
    static int64_t presentCopies() noexcept;
    // Width, height and RGBA8 pixels (bottom row first) of the kept frame;
    // empty before the first present.
    static const RasterSurface& LastScreenFrame() noexcept;

    // Back to the start state: pixel work on, screen and kept frame dropped,
    // unknown-program reports forgotten (tests).
    static void Reset();
};

}  // namespace engine
