/*
 * Accepts a building's asset when it is a sprite texture asset or null, and passes it to the
 * drawing component on the child object.
 */
#include "scene/DiamondAssetTexture.h"

#include "engine/content/EngineTypes.h"
#include "runtime/Registry.h"

namespace BF {

bool DiamondAssetTexture::isVaild(engine::Object* asset) {
    return !asset || dynamic_cast<SpriteTextureAsset*>(asset) != nullptr;
}

void DiamondAssetTexture::Refresh(SceneBuilding*, engine::Object* asset, engine::Vector2 rendererOffset,
                                  float scale) {
    // A failed cast hands on null, so the previous asset is replaced either way. The offset is
    // this method's own copy, so changes ResetOffset makes to it do not reach the caller.
    Get()->Asset(dynamic_cast<SpriteTextureAsset*>(asset));
    ResetOffset(rendererOffset, scale);
}

}  // namespace BF

DURU_REGISTER_TYPES(RegisterDiamondAssetTexture) {
    using BF::DiamondAssetTexture;
    engine::ComponentClass<DiamondAssetTexture>(m, "BF.DiamondAssetTexture")
        .Base<engine::Behaviour>()
        .Field("Parent", &DiamondAssetTexture::Parent)
        .Method("Show", &DiamondAssetTexture::Show)
        .Method("Hide", &DiamondAssetTexture::Hide)
        .Method("DestroySelf", &DiamondAssetTexture::DestroySelf);
}
