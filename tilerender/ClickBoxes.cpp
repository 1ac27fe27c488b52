/*
 * Passes requests for click boxes to the installed provider and answers an empty reference while
 * there is none.
 */
#include "tilerender/ClickBoxes.h"

#include "core/log/Log.h"

namespace BF {

namespace {

IClickBoxProvider* ProviderOrLog() {
    IClickBoxProvider* p = ClickBoxes::provider;
    // Shared by both Take overloads and not reset, so the error appears once per program run.
    static bool logged = false;
    if (!p && !logged) {
        logged = true;
        Log::Error("ClickBoxes: no click-box pool is installed; objects get no click box");
    }
    return p;
}

}  // namespace

ClickBoxRef ClickBoxes::Take(engine::SpriteRenderer* sprite) {
    IClickBoxProvider* p = ProviderOrLog();
    return p ? p->Take(sprite) : ClickBoxRef();
}

ClickBoxRef ClickBoxes::Take(engine::Transform* target, engine::Vector2 center, engine::Vector2 size) {
    IClickBoxProvider* p = ProviderOrLog();
    return p ? p->Take(target, center, size) : ClickBoxRef();
}

void ClickBoxes::Release(ClickBoxRef& box) {
    // Free is reached through the reference, so it must come before the reset.
    if (box) box->Free();
    box.reset();
}

}  // namespace BF
