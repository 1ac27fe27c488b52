/*
 * Loads a template by short name and swaps it in on arrival, holding the old one until then.
 */
#include "resources/assets/MonoLoadAsset.h"

#include "resources/assets/RALoad.h"

namespace BF {

void MonoLoadAsset::Load(const std::string& path, std::function<void()> onEnd) {
    if (path == assetPath) {
        if (assetRequest && boundPath_ == path && onEnd) onEnd();
        return;
    }
    assetPath = path;
    BeginLoad();
    engine::Handle<MonoLoadAsset> self(this);
    RALoad::LoadPrefab(path, [self, path, onEnd](IAsset* handle) {
        MonoLoadAsset* m = self.get();
        // After Load("a") and then Load("b"), the end of "a" finds "b" in assetPath and changes
        // nothing.
        if (!m || m->assetPath != path || !handle) return;
        // The loader drops its own reference after this callback.
        handle->AddRef();
        // The new reference is taken first, since both handles may be the same request.
        if (IAsset* old = m->assetRequest) old->SubRef();
        m->assetRequest = handle;
        m->boundPath_ = path;
        m->LoadEnd(handle);
        if (onEnd) onEnd();
    });
}

void MonoLoadAsset::OnDestroy() {
    if (IAsset* r = assetRequest) {
        assetRequest = nullptr;
        r->SubRef();
    }
}

}  // namespace BF
