#pragma once
// The engine component base that holds an asset's current handle and the
// previous one (kept until the current one is shown) and gives both back
// when it is destroyed. From its construction until the engine first wakes
// it, the disposable cache watches it (Cache.h): a component destroyed
// before it woke gets no OnDestroy, so the cache gives its references back.
#include <cstdint>

#include "engine/objects/Component.h"
#include "resources/assets/IAsset.h"

namespace BF {

class ScriptorDisposable : public engine::Behaviour {
public:
    ScriptorDisposable();
    ~ScriptorDisposable() override;

    IAsset* request = nullptr;       // the current handle, holding one reference
    IAsset* last_request = nullptr;  // the previous one, until the current one is shown
    const int32_t onlyid;            // process-unique

    void ReleaseCurrent();
    void ReleaseLast();
    void ReleaseAll() {
        ReleaseCurrent();
        ReleaseLast();
    }

    static inline int32_t OnlyID = 0;

protected:
    void Awake() override;
    void OnDestroy() override;
};

}  // namespace BF
