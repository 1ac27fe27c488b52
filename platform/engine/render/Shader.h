#pragma once
// Shaders by name. The engine has a few built-in shader programs; Find looks
// them up by name ("Unlit/Texture", "Unlit/Transparent", "Sprites/Default",
// "UI/Default", ...). Shaders loaded from bundles are assets of their own
// (name and source text) and are not found by Find: whoever loads them keeps
// them (the framework's shader table does).
#include <string>
#include <string_view>
#include <vector>

#include "engine/objects/Object.h"

namespace engine {

class Shader final : public Object {
public:
    // A built-in shader by name; null when the engine has none of that name.
    static Shader* Find(std::string_view name);
    // The names Find knows, in a fixed order.
    static const std::vector<std::string>& BuiltinNames();

    // A shader asset from its source: the name is the text in quotes after
    // the leading word "Shader" (Shader "Unlit/TransparentEx" { ... }).
    // Null (reported, naming `file`) when the source names none.
    static Shader* FromSource(std::string_view source, std::string_view file);
    // The name a source declares; empty when none.
    static std::string NameInSource(std::string_view source);

    const std::string& source() const noexcept { return source_; }
    bool isBuiltin() const noexcept { return builtin_; }
    bool isSupported() const noexcept { return true; }

private:
    Shader(std::string name, std::string source, bool builtin)
        : Object(std::move(name)), source_(std::move(source)), builtin_(builtin) {}
    std::string source_;
    bool builtin_;
};

}  // namespace engine
