#pragma once
// The grey copies of a skeleton renderer's materials: one copy a source
// material (by instance id), with the "_GREY" keyword, made on demand and
// kept until destroyed.
#include <cstdint>
#include <optional>
#include <unordered_map>

#include "engine/objects/Object.h"
#include "engine/render/Material.h"

namespace engine {
class MeshRenderer;
}

namespace BF {

class GreyMaterials {
public:
    // Whether a copy was ever asked for (the set may be empty again).
    bool made() const noexcept { return copies_.has_value(); }
    int32_t count() const { return copies_ ? int32_t(copies_->size()) : 0; }
    // The grey copy of `source`; a copy handed back in is its own grey form.
    engine::Material* Get(engine::Material* source);
    // The keyword on or off on every copy.
    void SetKeyword(bool grey);
    // The renderer's shared materials replaced by their grey copies.
    void ApplyTo(engine::MeshRenderer* renderer);
    void Destroy();

private:
    std::optional<std::unordered_map<int32_t, engine::Handle<engine::Material>>> copies_;
};

}  // namespace BF
