/*
 * Loads a template by callback and numbers the requests in a shared counter, so a late answer can
 * be recognised.
 */
#include "grids/terrain/TerrainLoader.h"

#include "core/uitools/Layer.h"
#include "core/uitools/UIHelper.h"
#include "resources/assets/IAsset.h"
#include "resources/assets/RALoad.h"

namespace BF {

void TerrainLoader::Load(const std::string& resPath, std::function<void(engine::SceneObject*)> onend) {
    const int32_t id = ++assetId;
    RALoad::LoadPrefab(resPath, [id, onend = std::move(onend)](IAsset* asset) {
        engine::SceneObject* copy = nullptr;
        // With requests 1 and 2 open, assetId is 2, so the answer to 1 fails this test and passes
        // on null.
        if (id == assetId && asset) {
            copy = asset->Instantiate();
            if (copy) {
                copy->SetActive(false);
                UIHelper::SetLayer(copy, Layer::terrain2D());
            }
        }
        if (onend) onend(copy);
    });
}

}  // namespace BF
