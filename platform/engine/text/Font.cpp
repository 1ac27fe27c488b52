#include "engine/text/Font.h"

#include <cstring>
#include <memory>

#include "engine/objects/World.h"

namespace engine {

Font* Font::Create(std::string name, std::vector<uint8_t> bytes, bool custom) {
    std::unique_ptr<Font> f(new Font(std::move(name), std::move(bytes), custom));
    f->SetRuntimeTypeGetter(&rt::TypeOf<Font>);
    return static_cast<Font*>(detail::World::Get().AdoptObject(std::move(f)));
}

bool Font::isFontFile() const noexcept {
    if (bytes_.size() < 4) return false;
    static const uint8_t trueType[4] = {0x00, 0x01, 0x00, 0x00};
    const void* p = bytes_.data();
    return std::memcmp(p, trueType, 4) == 0 || std::memcmp(p, "OTTO", 4) == 0 || std::memcmp(p, "true", 4) == 0 ||
           std::memcmp(p, "ttcf", 4) == 0;
}

}  // namespace engine
