/*
 * Ties a component's two asset handles to its lifetime, with the cache watching it until Awake.
 * Each release clears the field before SubRef, so a repeated call does nothing.
 */
#include "resources/assets/ScriptorDisposable.h"

#include "resources/assets/Cache.h"

namespace BF {

ScriptorDisposable::ScriptorDisposable() : onlyid(++OnlyID) { Cache::Add(this); }

ScriptorDisposable::~ScriptorDisposable() { Cache::Gone(this); }

// An override has to call this, or the cache goes on watching.
void ScriptorDisposable::Awake() { Cache::Remove(this); }

void ScriptorDisposable::OnDestroy() { ReleaseAll(); }

void ScriptorDisposable::ReleaseCurrent() {
    if (IAsset* r = request) {
        request = nullptr;
        r->SubRef();
    }
}

void ScriptorDisposable::ReleaseLast() {
    if (IAsset* r = last_request) {
        last_request = nullptr;
        r->SubRef();
    }
}

}  // namespace BF
