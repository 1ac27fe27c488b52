#include "engine/render/Shader.h"

#include <cctype>
#include <memory>

#include "engine/log/Report.h"
#include "engine/objects/World.h"

namespace engine {

namespace {

struct Builtins {
    uint32_t epoch = ~0u;
    std::vector<Handle<Shader>> shaders;
};

}  // namespace

const std::vector<std::string>& Shader::BuiltinNames() {
    static const std::vector<std::string> names = {
        "Unlit/Texture",  "Unlit/Transparent", "Unlit/Transparent Cutout", "Unlit/Color",
        "Sprites/Default", "UI/Default",       "Hidden/InternalErrorShader",
    };
    return names;
}

Shader* Shader::Find(std::string_view name) {
    static Builtins b;
    // The built-in shaders are objects of the world like any other: made
    // again for a new world, and again should someone destroy one.
    const auto& names = BuiltinNames();
    if (b.shaders.size() != names.size()) b.shaders.resize(names.size());
    for (size_t i = 0; i < names.size(); ++i) {
        if (names[i] != name) continue;
        if (Shader* s = b.shaders[i].get()) return s;
        std::unique_ptr<Shader> made(new Shader(names[i], {}, true));
        made->SetRuntimeTypeGetter(&rt::TypeOf<Shader>);
        auto* s = static_cast<Shader*>(detail::World::Get().AdoptObject(std::move(made)));
        b.shaders[i] = s;
        return s;
    }
    return nullptr;
}

std::string Shader::NameInSource(std::string_view src) {
    size_t i = 0;
    auto skipSpace = [&] {
        while (i < src.size()) {
            if (std::isspace(static_cast<unsigned char>(src[i]))) {
                ++i;
            } else if (src.compare(i, 2, "//") == 0) {
                while (i < src.size() && src[i] != '\n') ++i;
            } else {
                break;
            }
        }
    };
    skipSpace();
    if (src.compare(i, 6, "Shader") != 0) return {};
    i += 6;
    skipSpace();
    if (i >= src.size() || src[i] != '"') return {};
    size_t end = src.find('"', i + 1);
    if (end == std::string_view::npos) return {};
    return std::string(src.substr(i + 1, end - i - 1));
}

Shader* Shader::FromSource(std::string_view source, std::string_view file) {
    std::string name = NameInSource(source);
    if (name.empty()) {
        ReportError("{0}: the shader source does not begin with Shader \"name\"", file);
        return nullptr;
    }
    std::unique_ptr<Shader> made(new Shader(std::move(name), std::string(source), false));
    made->SetRuntimeTypeGetter(&rt::TypeOf<Shader>);
    return static_cast<Shader*>(detail::World::Get().AdoptObject(std::move(made)));
}

}  // namespace engine
