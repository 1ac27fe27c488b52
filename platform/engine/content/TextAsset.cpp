/*
 * Makes an asset from a name and a file's bytes, setting its runtime type before the World takes
 * it over.
 */
#include "engine/content/TextAsset.h"

#include <memory>

#include "engine/objects/World.h"

namespace engine {

TextAsset* TextAsset::Create(std::string name, std::vector<uint8_t> bytes) {
    std::unique_ptr<TextAsset> t(new TextAsset(std::move(name), std::move(bytes)));
    t->SetRuntimeTypeGetter(&rt::TypeOf<TextAsset>);
    return static_cast<TextAsset*>(detail::World::Get().AdoptObject(std::move(t)));
}

}  // namespace engine
