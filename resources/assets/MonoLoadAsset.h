#pragma once
// The engine component base that loads and keeps one template by short name
// (resolved in the "Bale" group with the template extension). A newer name
// replaces an older one when its template arrives; the end of a load whose
// name was replaced meanwhile is ignored.
#include <functional>
#include <string>

#include "engine/objects/Component.h"
#include "resources/assets/IAsset.h"

namespace BF {

class MonoLoadAsset : public engine::Behaviour {
public:
    std::string assetPath;           // the short name now bound or loading
    IAsset* assetRequest = nullptr;  // holding one reference

    // Binds the template of short name `path`; onEnd (optional) runs once it is bound.
    void Load(const std::string& path, std::function<void()> onEnd = nullptr);
    virtual void Refresh() = 0;

protected:
    // A new name is being loaded.
    virtual void BeginLoad() = 0;
    // The template arrived.
    virtual void LoadEnd(IAsset* asset) = 0;
    void OnDestroy() override;

private:
    std::string boundPath_;  // the name assetRequest was loaded under
};

}  // namespace BF
