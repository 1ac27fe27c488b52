#pragma once
// References from documents to assets outside them: a field stored as
// {"asset": "Assets/Art/door.png"} is resolved by asset path through one
// replaceable slot, which the asset manager fills when it starts (tests put a
// fake there). With the slot empty every such reference is reported as not
// found and left empty.
//
//   engine::SetAssetResolver([](std::string_view path, const rt::Type* type) -> engine::Object* { ... });
#include <functional>
#include <string_view>

#include "engine/objects/Object.h"

namespace rt {
class Type;
}

namespace engine {

// The asset at `path`, loaded, for a field of type `type` (the resolver may
// use it to pick among assets of one path); null when there is none. Called
// on the main thread while a document is read.
using AssetResolver = std::function<Object*(std::string_view path, const rt::Type* type)>;

// Replaces the slot and returns the previous resolver.
AssetResolver SetAssetResolver(AssetResolver resolver);
// The asset at `path` through the slot; null when the slot is empty, the
// resolver has nothing, or it throws (reported).
Object* ResolveAsset(std::string_view path, const rt::Type* type);

}  // namespace engine
