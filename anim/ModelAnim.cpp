/*
 * Looks up one frame by animation name and number and passes it to PlayFaceAnim::SetValues, so a
 * still frame on a model and a running face animation fill the same three shader properties.
 * UpdateFrame reads the fields afresh, so a change of Name or frame shows at its next call.
 */
#include "anim/ModelAnim.h"

#include "anim/PlayFaceAnim.h"
#include "engine/content/EngineTypes.h"
#include "engine/objects/SceneObject.h"
#include "engine/render/Shader.h"
#include "engine/render/SkinnedMeshRenderer.h"
#include "runtime/Registry.h"

namespace BF {

void ModelAnim::UpdateFrame() {
    ModelAnimAsset* data = asset.get();
    if (!data) return;
    auto* renderer = sceneObject()->GetComponentInChildren<engine::SkinnedMeshRenderer>(true);
    // The values go to the shared material, so other renderers using that material show the frame
    // too.
    engine::Material* m = renderer ? renderer->sharedMaterial() : nullptr;
    if (!m) return;
    const MSprite* sprite = data->atlas.GetSprite(Name, frame);
    if (!sprite) return;
    // By name, as the values are set once per change.
    PlayFaceAnim::SetValues(m, *sprite, engine::Shader::PropertyToID("_anim_Texture"),
                            engine::Shader::PropertyToID("_anim_src_uv_rect"),
                            engine::Shader::PropertyToID("_anim_uv_rect"));
}

}  // namespace BF

DURU_REGISTER_TYPES(RegisterModelAnim) {
    using namespace BF;
    engine::DataAssetClass<ModelAnimAsset>(m, "BF.ModelAnimAsset").Base<engine::ScriptableObject>();
    engine::ComponentClass<ModelComponent>(m, "BF.ModelComponent")
        .Base<engine::Behaviour>()
        .Field("asset", &ModelComponent::asset);
    engine::ComponentClass<ModelAnim>(m, "BF.ModelAnim")
        .Base<engine::Behaviour>()
        .Field("asset", &ModelAnim::asset)
        .Field("Name", &ModelAnim::Name)
        .Field("frame", &ModelAnim::frame)
        .Method("UpdateFrame", &ModelAnim::UpdateFrame);
}
