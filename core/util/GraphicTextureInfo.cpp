/*
 * Copies the texture shown by a sibling component into plain fields and registers most of them by
 * name with the runtime. Refresh first picks the source, a UI graphic before a sprite renderer,
 * and then reads name, type, size and formats from the texture it recorded.
 */
#include "core/util/GraphicTextureInfo.h"

#include "engine/content/EngineTypes.h"
#include "engine/objects/SceneObject.h"
#include "engine/render/Renderer.h"
#include "runtime/Registry.h"
#include "runtime/Type.h"

namespace BF {

void GraphicTextureInfo::Refresh() {
    if (auto* graphic = GetComponent<engine::IGraphicTexture>()) {
        texture = graphic->mainTexture();
        if (graphic->isImage()) {
            // An image without a sprite records none.
            engine::Sprite* s = graphic->assignedSprite();
            // A graphic that is not an image skips this block, so the sprite fields keep what an
            // earlier refresh stored.
            sprite = s;
            spriteInstance = engine::IsAlive(s) ? s->GetInstanceID() : 0;
        }
    } else if (auto* sr = GetComponent<engine::SpriteRenderer>(); sr && engine::IsAlive(sr->sprite())) {
        engine::Sprite* s = sr->sprite();
        sprite = s;
        spriteInstance = s->GetInstanceID();
        texture = s->texture();
    }
    engine::Texture* t = texture.get();
    // Without a texture the name, size and formats of the last one stay as they were.
    if (!t) return;
    graphicsFormat = engine::GraphicsFormatOf(t);
    assetName = t->name();
    const rt::Type* type = t->RuntimeType();
    textureType = type ? type->Name() : std::string("Texture");
    width = t->width();
    height = t->height();
    // Other kinds of texture, such as a render texture, leave the format untouched; graphicsFormat
    // above is set for them too.
    if (auto* t2d = dynamic_cast<engine::Texture2D*>(t)) format = t2d->format();
}

}  // namespace BF

DURU_REGISTER_TYPES(RegisterGraphicTextureInfo) {
    engine::ComponentClass<BF::GraphicTextureInfo>(m, "BF.GraphicTextureInfo")
        .Base<engine::Behaviour>()
        .Field("texture", &BF::GraphicTextureInfo::texture)
        .Field("assetPath", &BF::GraphicTextureInfo::assetPath)
        .Field("assetName", &BF::GraphicTextureInfo::assetName)
        .Field("textureType", &BF::GraphicTextureInfo::textureType)
        .Field("width", &BF::GraphicTextureInfo::width)
        .Field("height", &BF::GraphicTextureInfo::height)
        .Field("sprite", &BF::GraphicTextureInfo::sprite)
        .Field("spriteInstance", &BF::GraphicTextureInfo::spriteInstance);
}
