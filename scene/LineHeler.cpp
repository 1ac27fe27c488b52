/*
 * Builds dashed lines by repeating one shared dash texture along a strip and sliding the texture
 * offset with a tween. Each line gets its own material, because scale and offset differ per line,
 * while the texture is shared by them all. Handler declares no destructor, so whoever holds it
 * calls Destroy to end the line.
 */
#include "scene/LineHeler.h"

#include <vector>

#include "core/log/Log.h"
#include "engine/objects/SceneObject.h"
#include "engine/objects/Transform.h"
#include "resources/assets/ShaderLoad.h"
#include "runtime/Builder.h"

namespace BF {

namespace {
engine::Handle<engine::Texture2D> g_default;
}

engine::Texture2D* LineHeler::DefaultTexture() {
    if (engine::Texture2D* t = g_default.get()) return t;
    engine::Texture2D* t =
        engine::Texture2D::Create(100, 10, engine::TextureFormat::RGBA32, "LineHeler.DefaultTexture");
    if (!t) return nullptr;
    // Clear pixels are white too, so filtering at a dash's edge fades its alpha without darkening
    // its colour.
    std::vector<engine::Color32> px(100 * 10, engine::Color32(255, 255, 255, 0));
    for (int y = 0; y < 10; ++y)
        for (int x = 21; x <= 79; ++x) px[size_t(y * 100 + x)] = engine::Color32(255, 255, 255, 255);
    t->SetPixels32(px);
    t->Apply();
    engine::Object::DontDestroyOnLoad(t);
    g_default = t;
    return t;
}

std::shared_ptr<LineHeler::Handler> LineHeler::CreateLine(engine::Vector2 start, engine::Vector2 end,
                                                          float z) {
    engine::Shader* shader = ShaderLoad::Find("Unlit/TransparentEx");
    if (!shader)
        Log::Error("LineHeler.CreateLine: no shader \"Unlit/TransparentEx\"; the line draws as an error");
    engine::LineStrip* line = engine::LineStrip::Create(
        "TeamObject.CreateLine", {{start.x, start.y, 0}, {end.x, end.y, 0}}, DefaultTexture(), 1, true);
    line->color = engine::Color::white();
    engine::Material* mat = engine::Material::Create(shader, "TeamObject.CreateLine");
    // Repeats follow the length: from (0, 0) to (3, 4) is 5 units, which gives a scale of 25.
    mat->mainTexture(DefaultTexture());
    // Five dashes a world unit.
    mat->mainTextureScale({5 * engine::Vector2::Distance(start, end), 1});
    line->sharedMaterial(mat);
    line->transform()->localPosition({0, 0, z});

    auto h = std::make_shared<Handler>();
    h->line = line;
    h->material_ = mat;
    // The tween holds only a weak handle: once the material is gone the getter answers 0 and the
    // setter does nothing.
    engine::Handle<engine::Material> weak(mat);
    h->anim = engine::TweenDriver::To([weak] { return weak ? weak->mainTextureOffset().x : 0.0f; },
                                      [weak](float x) {
                                          if (engine::Material* m = weak.get()) m->mainTextureOffset({x, 0});
                                      },
                                      -3000.0f, 3000.0f)
                  .SetTarget(mat);
    return h;
}

// The tween goes first so that it no longer drives the material, and the line goes before the
// material it draws with.
void LineHeler::Handler::Destroy() {
    anim.Kill(false);
    anim = {};
    if (engine::LineStrip* l = line.get()) {
        engine::LineStrip* doomed = l;
        engine::LineStrip::Destroy(doomed);
    }
    line = nullptr;
    if (engine::Material* m = material_.get()) engine::Object::DestroyImmediate(m);
    material_ = nullptr;
}

}  // namespace BF

DURU_REGISTER_TYPES(RegisterLineHeler) {
    using BF::LineHeler;
    using H = LineHeler::Handler;
    rt::Class<H>(m, "BF.LineHeler+Handler").Method("Destroy", &H::Destroy);
    rt::Class<LineHeler>(m, "BF.LineHeler")
        .Static()
        .StaticMethod(
            "get_DefaultTexture",
            +[] { return engine::Handle<engine::Texture2D>(LineHeler::DefaultTexture()); });
}
