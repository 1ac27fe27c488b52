#pragma once
// Templates by name from the built-in files: "Resources/<name>.prefab", read
// once and kept while the template lives. None (and nothing logged) when the
// file is absent; a damaged file is reported by the template reader.
#include <string>
#include <string_view>

namespace engine {

class Template;

class Resources {
public:
    static Template* Load(std::string_view name);
    // The built-in file a name reads.
    static std::string FileName(std::string_view name);
};

}  // namespace engine
