/*
 * Turns a name into a built-in prefab file, parses its text into a Template and keeps a handle per
 * file for later calls.
 */
#include "engine/files/Resources.h"

#include <string>
#include <unordered_map>

#include "engine/content/Template.h"
#include "engine/files/BuiltinFiles.h"

namespace engine {

std::string Resources::FileName(std::string_view name) {
    std::string file = "Resources/";
    file += name;
    file += ".prefab";
    return file;
}

Template* Resources::Load(std::string_view name) {
    static std::unordered_map<std::string, Handle<Template>> loaded;
    const std::string file = FileName(name);
    auto it = loaded.find(file);
    if (it != loaded.end()) {
        if (Template* t = it->second.get()) return t;
        // The stale entry must go, because emplace leaves an existing key unchanged and the
        // reloaded template would not be kept.
        loaded.erase(it);
    }
    if (name.empty() || !BuiltinFiles::Exists(file)) return nullptr;
    std::string text;
    if (!BuiltinFiles::ReadText(file, text)) return nullptr;
    Template* t = Template::Load(text, file);
    if (t) loaded.emplace(file, Handle<Template>(t));
    return t;
}

}  // namespace engine
