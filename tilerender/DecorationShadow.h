#pragma once
// Hands the batching root of its shadows to every shadow holder below it.
// It keeps one count of its own on the root it hands out, so the root
// outlives the holders that come and go under it.
#include "engine/objects/Component.h"
#include "engine/objects/Object.h"
#include "grids/diamond/ISpriteSRRoot.h"
#include "tilerender/SpriteSRRoot.h"

namespace BF {

class DecorationShadow : public engine::Behaviour, public IDecorationShadow {
public:
    engine::Handle<SpriteSRRoot> Root;  // stored

    // Root, or none (then holders below make no shadow and say so).
    ISpriteSRRoot* root() override;

protected:
    void OnDestroy() override;

private:
    engine::Handle<SpriteSRRoot> counted_;  // the root this component counts itself in
};

}  // namespace BF
