/*
 * Two components that differ only in their base class and log name leave the work to
 * TextureRectParts: Init hands over the name, the shader and a white colour, and Refresh runs Init
 * before RefreshParts, so it can be called at any time. The registration at the end gives both the
 * same fields and methods through one template.
 */
#include "scene/TextureMeshRender.h"

#include "engine/content/EngineTypes.h"
#include "runtime/Registry.h"

namespace BF {

void TextureMeshRender::Init() {
    InitParts(sceneObject(), "TextureMeshRender", "Unlit/TransparentEx", {1, 1, 1, 1});
}
void TextureMeshRender::Refresh() {
    Init();
    RefreshParts(*this, "TextureMeshRender");
}
void TextureMeshRender::Awake() {
    // Refresh calls Init again; that second call returns at once when the first one found or added
    // the filter.
    Init();
    Refresh();
}

void TMR::Init() {
    InitParts(sceneObject(), "TMR", "Unlit/TransparentEx", {1, 1, 1, 1});
}
void TMR::Refresh() {
    Init();
    RefreshParts(*this, "TMR");
}
void TMR::Awake() {
    Init();
    Refresh();
}

}  // namespace BF

namespace {
// The stored fields and operations every plain member registers.
template <class C>
void PlainMember(rt::Class<C>& c) {
    c.Field("texture", &C::texture)
        .Field("width", &C::width)
        .Field("height", &C::height)
        .Field("show", &C::show)
        .Method(
            "get_SharedMaterial", +[](C& r) { return engine::Handle<engine::Material>(r.SharedMaterial()); })
        .Method("Init", &C::Init)
        .Method("Refresh", &C::Refresh);
}
}  // namespace

DURU_REGISTER_TYPES(RegisterTextureMeshRender) {
    auto a = engine::ComponentClass<BF::TextureMeshRender>(m, "BF.TextureMeshRender");
    a.Base<BF::DiamondChildren>();
    PlainMember(a);
    auto b = engine::ComponentClass<BF::TMR>(m, "BF.TMR");
    b.Base<engine::Behaviour>();
    PlainMember(b);
}
