/*
 * GUI calls append draw records to one shared list, and nothing reaches the raster until EndPass
 * walks that list in order. BeginPass has to run first: it empties the list, resets the stack of
 * scopes and samples the mouse, which Button then tests at the moment it is called. Scroll views
 * push and pop scopes, and each record takes the clip of the scope on top. The GUILayout calls
 * choose positions from that scope's cursor and then go through the GUI calls.
 */
#include "engine/gui/GUI.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "engine/input/Input.h"
#include "engine/render/Material.h"
#include "engine/render/Raster.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Texture.h"
#include "engine/system/Screen.h"
#include "engine/text/Font.h"
#include "engine/text/TextGenerator.h"

namespace engine {

Color GUI::color = Color::white();

namespace {

// A button's fill, as the default skin draws it.
constexpr Color kButtonColor{0.26f, 0.26f, 0.28f, 0.9f};

// The layout of one level: the next element's top left, and the clip of
// the scroll view it is in.
struct Scope {
    // Only the GUILayout calls read this; GUI calls with an explicit rectangle neither use nor
    // move it.
    Vector2 cursor;
    bool clipped = false;
    Rect clip;
};

struct PassState {
    std::vector<GuiDraw> list;
    // Never empty, so back() is valid everywhere: the root scope is made here, BeginPass restores
    // it and EndScrollView won't pop it.
    std::vector<Scope> scopes{Scope{}};
    // Where the left button went down, in GUI coordinates (until it is up).
    std::optional<Vector2> press;
    // Stays set from the BeginPass that sees the release to the next one, so every button of the
    // pass can test it.
    bool releasedThisFrame = false;
};

PassState& State() {
    static PassState state;
    return state;
}

// Mouse y counts up from the bottom: on a screen 600 high, a mouse y of 580 becomes 20.
Vector2 PointerInGui() {
    const Vector3 m = Input::mousePosition();
    return {m.x, float(Screen::height()) - m.y};
}

bool Finite(Rect r) {
    return std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.width) && std::isfinite(r.height);
}

// The right and bottom edges are outside, so a point on the edge two neighbours share hits only
// one. With x 10 and width 20, 10 is inside and 30 is not.
bool Contains(Rect r, Vector2 p) {
    return p.x >= r.x && p.x < r.x + r.width && p.y >= r.y && p.y < r.y + r.height;
}

// The clip is copied into the record because the scope may be popped long before EndPass draws it.
void Push(GuiDraw d) {
    const Scope& s = State().scopes.back();
    d.clipped = s.clipped;
    d.clip = s.clip;
    State().list.push_back(std::move(d));
}

// Measuring and drawing share these settings so that text wraps the same way in both; EndPass
// replaces the colour with the recorded one.
TextGenerationSettings LabelSettings(float width, float height, bool centred) {
    TextGenerationSettings s;
    s.font = Font::GetBuiltin();
    s.color = GUI::color;
    s.fontSize = GUI::kFontSize;
    s.richText = false;
    s.textAnchor = centred ? TextAnchor::MiddleCenter : TextAnchor::UpperLeft;
    s.horizontalOverflow = HorizontalWrapMode::Wrap;
    s.verticalOverflow = VerticalWrapMode::Overflow;
    s.generationExtents = {std::max(width, 0.0f), std::max(height, 0.0f)};
    s.pivot = {0, 1};  // the top left
    return s;
}

float LabelHeight(std::string_view text, float width) {
    TextGenerator gen;
    const float h = gen.GetPreferredHeight(text, LabelSettings(width, 0, false));
    // The result is added to the layout cursor, where one NaN would spoil the position of all
    // later elements.
    return std::isfinite(h) ? std::max(h, 0.0f) : 0.0f;
}

}  // namespace

void GUI::DrawTexture(Rect position, Texture* image) {
    if (!image || !Finite(position)) return;
    GuiDraw d;
    d.kind = GuiDrawKind::Texture;
    d.position = position;
    d.texture = Handle<Texture>(image);
    Push(std::move(d));
}

void GUI::Box(Rect position) {
    if (!Finite(position)) return;
    GuiDraw d;
    d.kind = GuiDrawKind::Box;
    d.position = position;
    d.color = kButtonColor;
    Push(std::move(d));
}

bool GUI::Button(Rect position, std::string_view text) {
    if (!Finite(position)) return false;
    // Pushed before the label, so that the text is drawn over the fill.
    Box(position);
    GuiDraw d;
    d.kind = GuiDrawKind::Label;
    d.position = position;
    d.text = std::string(text);
    d.color = color;
    d.centred = true;
    Push(std::move(d));
    PassState& st = State();
    if (!st.releasedThisFrame || !st.press) return false;
    const Scope& s = st.scopes.back();
    const Vector2 at = PointerInGui();
    // Both ends of the click must lie in the visible part of the scroll view, or a button scrolled
    // out of sight would still react.
    if (s.clipped && !(Contains(s.clip, at) && Contains(s.clip, *st.press))) return false;
    return Contains(position, at) && Contains(position, *st.press);
}

void GUI::Label(Rect position, std::string_view text) {
    if (!Finite(position)) return;
    GuiDraw d;
    d.kind = GuiDrawKind::Label;
    d.position = position;
    d.text = std::string(text);
    d.color = color;
    Push(std::move(d));
}

Vector2 GUI::BeginScrollView(Rect position, Vector2 scroll) {
    if (!std::isfinite(scroll.x) || scroll.x < 0) scroll.x = 0;
    if (!std::isfinite(scroll.y) || scroll.y < 0) scroll.y = 0;
    PassState& st = State();
    const Scope& outer = st.scopes.back();
    Scope inner;
    // Scrolling moves the content, not the view: with position.y 100 and scroll.y 30 the content
    // starts at 70, and its first 30 units are clipped.
    inner.cursor = {position.x - scroll.x, position.y - scroll.y};
    inner.clipped = true;
    inner.clip = Finite(position) ? position : Rect{};
    if (outer.clipped) {
        // Nested views show only what both show.
        const float x0 = std::max(outer.clip.x, inner.clip.x), y0 = std::max(outer.clip.y, inner.clip.y);
        const float x1 = std::min(outer.clip.x + outer.clip.width, inner.clip.x + inner.clip.width);
        const float y1 = std::min(outer.clip.y + outer.clip.height, inner.clip.y + inner.clip.height);
        // Spans 0 to 100 and 80 to 150 leave x 80, width 20; views that don't overlap get size 0
        // instead of a negative one.
        inner.clip = {x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
    }
    // This may reallocate the stack and leave `outer` dangling, so it must come after the last use
    // of it.
    st.scopes.push_back(inner);
    return scroll;
}

void GUI::EndScrollView() {
    PassState& st = State();
    if (st.scopes.size() > 1) st.scopes.pop_back();
}

void GUILayout::Label(std::string_view text, float width) {
    if (!std::isfinite(width) || width < 0) width = 0;
    Scope& s = State().scopes.back();
    const float h = LabelHeight(text, width);
    GUI::Label({s.cursor.x, s.cursor.y, width, h}, text);
    s.cursor.y += h;
}

Vector2 GUILayout::BeginScrollView(Vector2 scroll) {
    const Scope& s = State().scopes.back();
    const float w = float(Screen::width()), h = float(Screen::height());
    // Inside a clipped view the cursor may be negative through scrolling, and is kept so that a
    // nested view moves with its content.
    const float top = s.clipped ? s.cursor.y : std::max(0.0f, s.cursor.y);
    const Vector2 result =
        GUI::BeginScrollView({s.cursor.x, top, std::max(0.0f, w - s.cursor.x), std::max(0.0f, h - top)}, scroll);
    return result;
}

void GUILayout::EndScrollView() { GUI::EndScrollView(); }

const std::vector<GuiDraw>& GUI::draws() { return State().list; }

void GUI::BeginPass() {
    PassState& st = State();
    st.list.clear();
    st.scopes.assign(1, Scope{});
    // A press that went down last frame and is up since is forgotten now.
    if (st.releasedThisFrame) st.press.reset();
    st.releasedThisFrame = false;
    // Read after the old press is dropped, so a new press in this frame survives. A press and
    // release within one frame set both and still count as a click.
    if (Input::GetMouseButtonDown(0)) st.press = PointerInGui();
    if (Input::GetMouseButtonUp(0)) st.releasedThisFrame = true;
}

void GUI::EndPass() {
    PassState& st = State();
    if (st.list.empty()) return;
    const Vector2Int size = Raster::TargetSize(nullptr);
    if (size.x <= 0 || size.y <= 0) return;
    const float w = float(size.x), h = float(size.y);
    // GUI y grows downwards from the top; clip space y grows upwards.
    auto clip = [&](float x, float y) {
        // On an 800 by 600 target, (0, 0) maps to (-1, 1) and (800, 600) to (1, -1).
        return Vector4(2.0f * x / w - 1.0f, 1.0f - 2.0f * y / h, 0.0f, 1.0f);
    };
    RenderTexture* previous = RenderTexture::active();
    for (const GuiDraw& d : st.list) {
        const Rect& r = d.position;
        DrawState state = DrawState::For(d.kind == GuiDrawKind::Label ? RasterProgram::UI : RasterProgram::Transparent);
        state.blend = true;
        // Without depth, list order alone decides what lies on top.
        state.depthTest = false;
        state.depthWrite = false;
        // Target pixels: y up from the bottom row.
        if (d.clipped) state.clipRect = Rect{d.clip.x, h - (d.clip.y + d.clip.height), d.clip.width, d.clip.height};
        if (d.kind == GuiDrawKind::Label) {
            Font* font = Font::GetBuiltin();
            // Height isn't checked, since label text may overflow downwards; a layout label of
            // width 0 is skipped here.
            if (!font || d.text.empty() || !(r.width > 0)) continue;
            TextGenerationSettings s = LabelSettings(r.width, r.height, d.centred);
            s.color = d.color;
            TextGenerator gen;
            if (!gen.Populate(d.text, s)) continue;
            Material* m = font->material();
            state.mainTexture = m ? m->mainTexture() : nullptr;
            const std::vector<UIVertex>& v = gen.verts();
            std::vector<RasterVertex> quads;
            quads.reserve(v.size());
            for (const UIVertex& u : v) {
                const Color c{u.color.r / 255.0f, u.color.g / 255.0f, u.color.b / 255.0f, u.color.a / 255.0f};
                // Generated text has y growing upwards from the top left pivot, hence the minus: a
                // vertex at -16 in a label at y 100 lands at 116.
                quads.push_back({clip(r.x + u.position.x, r.y - u.position.y), {u.uv0.x, u.uv0.y}, c});
            }
            Raster::DrawPrimitives(RasterTarget{nullptr, {}}, quads, {}, MeshTopology::Quads, state);
            continue;
        }
        if (!(r.width > 0) || !(r.height > 0)) continue;
        Color tint = Color::white();
        if (d.kind == GuiDrawKind::Texture) {
            const Texture* tex = d.texture.get();
            if (!tex) continue;
            state.mainTexture = tex;
        } else {
            tint = d.color;
        }
        // Texture v is 0 at the bottom edge, which is the larger y in GUI coordinates.
        const RasterVertex quad[4] = {
            {clip(r.x, r.y + r.height), {0, 0}, tint},
            {clip(r.x + r.width, r.y + r.height), {1, 0}, tint},
            {clip(r.x + r.width, r.y), {1, 1}, tint},
            {clip(r.x, r.y), {0, 1}, tint},
        };
        Raster::DrawPrimitives(RasterTarget{nullptr, {}}, quad, {}, MeshTopology::Quads, state);
    }
    RenderTexture::active(previous);
}

}  // namespace engine
