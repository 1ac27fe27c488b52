/*
 * Makes shader objects, either on demand from the built-in list or from source text, and hands
 * each one to the world, which owns it. A small text scan pulls the name, queue and program out of
 * a source; it is not a parser and ignores the rest. Apart from the objects, function-local
 * statics hold tables shared by the whole process: one gives property names their ids, the other
 * keeps global values and keywords. The id overloads turn an id back into its name first, so the
 * values themselves are keyed by name.
 */
#include "engine/render/Shader.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <map>
#include <memory>
#include <set>
#include <unordered_map>

#include "engine/log/Report.h"
#include "engine/objects/World.h"
#include "engine/render/Raster.h"
#include "engine/render/Texture.h"

namespace engine {

namespace {

// Cache behind Find. The shaders run parallel to BuiltinNames(), so slot i belongs to name i, and
// a slot reads null until its shader is made or after it is destroyed.
struct Builtins {
    uint32_t epoch = ~0u;
    std::vector<Handle<Shader>> shaders;
};


// Each kind has its own map, so one name can hold a float and a color at once. The transparent
// comparator std::less<> lets lookups take a string_view without building a std::string.
struct Globals {
    std::map<std::string, float, std::less<>> floats;
    std::map<std::string, Color, std::less<>> colors;
    std::map<std::string, Vector4, std::less<>> vectors;
    std::map<std::string, Handle<Texture>, std::less<>> textures;
    std::set<std::string, std::less<>> keywords;
};
Globals& G() {
    static Globals g;
    return g;
}

// Two-way table: names[id] is the name and byName gives the id back. Entries are only appended,
// which keeps an id fixed once it is given out.
struct PropertyIds {
    std::unordered_map<std::string, int32_t> byName;
    std::vector<std::string> names{std::string()};  // id 0 is none
};
PropertyIds& Ids() {
    static PropertyIds p;
    return p;
}

bool IsIdentChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// The text in quotes after the word `word` (outside other words), or none.
bool QuotedAfter(std::string_view src, std::string_view word, std::string& out) {
    size_t from = 0;
    while (true) {
        size_t at = src.find(word, from);
        if (at == std::string_view::npos) return false;
        from = at + word.size();
        // A match inside a longer identifier does not count: for "Program", both "MyProgram" and
        // "Programs" are passed over and the search goes on behind them.
        if (at > 0 && IsIdentChar(src[at - 1])) continue;
        if (from < src.size() && IsIdentChar(src[from])) continue;
        size_t i = from;
        while (i < src.size() && std::isspace(static_cast<unsigned char>(src[i]))) ++i;
        // The equals sign is optional, so one scan reads both Program "X" and "Queue"="X".
        if (i < src.size() && src[i] == '=') {
            ++i;
            while (i < src.size() && std::isspace(static_cast<unsigned char>(src[i]))) ++i;
        }
        // A word with no quoted text after it is not the declaration; a later occurrence may be.
        if (i >= src.size() || src[i] != '"') continue;
        size_t end = src.find('"', i + 1);
        if (end == std::string_view::npos) return false;
        out = std::string(src.substr(i + 1, end - i - 1));
        return true;
    }
}

}  // namespace

const std::vector<std::string>& Shader::BuiltinNames() {
    static const std::vector<std::string> names = {
        "Unlit/Texture",  "Unlit/Transparent", "Unlit/Transparent Cutout", "Unlit/Color",
        "Sprites/Default", "UI/Default",       "Hidden/InternalErrorShader", "UI/Grey",
        "Hidden/BlitCopy", "Hidden/Blur",      "UI/Default Split Alpha",
        "UI/Text Detail",
    };
    return names;
}

Shader* Shader::Find(std::string_view name) {
    static Builtins b;
    // The built-in shaders are objects of the world like any other: made
    // again for a new world, and again should someone destroy one.
    const auto& names = BuiltinNames();
    // Sizes the cache on the first call; the name list is constant, so later calls leave it alone.
    if (b.shaders.size() != names.size()) b.shaders.resize(names.size());
    for (size_t i = 0; i < names.size(); ++i) {
        if (names[i] != name) continue;
        if (Shader* s = b.shaders[i].get()) return s;
        const BuiltinShaderProgram* info = FindBuiltinShaderProgram(names[i]);
        // The constructor is private, which rules out std::make_unique. A name without a program
        // entry still gets a shader, with queue 2000 and an empty program.
        std::unique_ptr<Shader> made(new Shader(names[i], {}, true, info ? info->queue : 2000,
                                                info ? std::string(info->program) : std::string()));
        made->SetRuntimeTypeGetter(&rt::TypeOf<Shader>);
        // Ownership moves to the world here. The cache keeps only a handle, which is how a
        // destroyed shader is noticed and made again by the next Find.
        auto* s = static_cast<Shader*>(detail::World::Get().AdoptObject(std::move(made)));
        b.shaders[i] = s;
        return s;
    }
    return nullptr;
}

std::string Shader::NameInSource(std::string_view src) {
    size_t i = 0;
    // Moves i past white space and // line comments, in any mix, stopping at the first other
    // character or at the end.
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
    // Safe at the end of the text too: comparing from i == size() sees an empty string and simply
    // differs.
    if (src.compare(i, 6, "Shader") != 0) return {};
    i += 6;
    skipSpace();
    // Also turns away longer words: in ShaderLab "X" the character after the six letters is L, not
    // a quote.
    if (i >= src.size() || src[i] != '"') return {};
    size_t end = src.find('"', i + 1);
    if (end == std::string_view::npos) return {};
    return std::string(src.substr(i + 1, end - i - 1));
}

Shader* Shader::FromSource(std::string_view source, std::string_view file) {
    std::string name = NameInSource(source);
    // A source that declares the empty name, Shader "", is refused here as well.
    if (name.empty()) {
        ReportError("{0}: the shader source does not begin with Shader \"name\"", file);
        return nullptr;
    }
    int32_t queue = 2000;
    // A missing tag is not an error and gives 2000 silently; only a tag that is present but
    // unreadable is reported, and the shader is still made.
    if (!QueueInSource(source, queue)) {
        ReportError("{0}: the shader's \"Queue\" tag cannot be read; queue 2000 is used", file);
        queue = 2000;
    }
    std::string program = ProgramInSource(source);
    std::unique_ptr<Shader> made(new Shader(std::move(name), std::string(source), false, queue, std::move(program)));
    made->SetRuntimeTypeGetter(&rt::TypeOf<Shader>);
    return static_cast<Shader*>(detail::World::Get().AdoptObject(std::move(made)));
}

// Tries a queue name as a prefix first, then a plain number. The names are case-sensitive, and
// `queue` is written only on success. "Transparent+1" gives base 3000 and rest "+1", hence 3001;
// "Geometry-10" gives 1990.
bool Shader::ParseQueue(std::string_view text, int32_t& queue) {
    static const std::pair<std::string_view, int32_t> named[] = {
        {"Background", 1000}, {"Geometry", 2000}, {"AlphaTest", 2450}, {"Transparent", 3000}, {"Overlay", 4000}};
    int32_t base = 0;
    std::string_view rest = text;
    bool found = false;
    for (auto& [n, v] : named) {
        // No name in the table is a prefix of another, so the first match is the only one and the
        // table's order does not matter.
        if (text.substr(0, n.size()) == n) {
            base = v;
            rest = text.substr(n.size());
            found = true;
            break;
        }
    }
    if (!found) {
        int32_t v = 0;
        if (text.empty() || !std::isdigit(static_cast<unsigned char>(text[0]))) return false;
        auto r = std::from_chars(text.data(), text.data() + text.size(), v);
        // The pointer test demands that the number fill the whole text, so "2000x" fails; a number
        // too large for int32_t fails through r.ec.
        if (r.ec != std::errc() || r.ptr != text.data() + text.size() || v < 0 || v > 5000) return false;
        queue = v;
        return true;
    }
    if (rest.empty()) {
        queue = base;
        return true;
    }
    // The sign must follow the name at once and a digit must follow the sign, so "Transparent +1"
    // and "Overlay+" are refused. The digit test also stops from_chars from accepting a second
    // minus sign.
    if ((rest[0] != '+' && rest[0] != '-') || rest.size() < 2 || !std::isdigit(static_cast<unsigned char>(rest[1])))
        return false;
    int32_t off = 0;
    auto r = std::from_chars(rest.data() + 1, rest.data() + rest.size(), off);
    // With offsets capped at 1000 the results run from 0 (Background-1000) to 5000 (Overlay+1000),
    // the same range as plain numbers.
    if (r.ec != std::errc() || r.ptr != rest.data() + rest.size() || off < 0 || off > 1000) return false;
    queue = rest[0] == '+' ? base + off : base - off;
    return true;
}

bool Shader::QueueInSource(std::string_view source, int32_t& queue) {
    std::string q;
    // The searched word includes its own quotes, so an unquoted Queue elsewhere in the source does
    // not match.
    if (!QuotedAfter(source, "\"Queue\"", q)) {
        queue = 2000;
        return true;
    }
    return ParseQueue(q, queue);
}

std::string Shader::ProgramInSource(std::string_view source) {
    std::string p;
    return QuotedAfter(source, "Program", p) ? p : std::string();
}

int32_t Shader::PropertyToID(std::string_view name) {
    auto& ids = Ids();
    auto it = ids.byName.find(std::string(name));
    if (it != ids.byName.end()) return it->second;
    // Slot 0 is taken by the empty name, so the first name registered gets id 1 and 0 can mean
    // "none".
    auto id = static_cast<int32_t>(ids.names.size());
    ids.names.emplace_back(name);
    ids.byName.emplace(std::string(name), id);
    return id;
}

// The reference points into a vector that PropertyToID may grow, so copy the name if it must
// outlive the next registration.
const std::string& Shader::IDToProperty(int32_t id) {
    auto& ids = Ids();
    return id > 0 && static_cast<size_t>(id) < ids.names.size() ? ids.names[static_cast<size_t>(id)] : ids.names[0];
}

void Shader::SetGlobalFloat(std::string_view n, float v) { G().floats[std::string(n)] = v; }
void Shader::SetGlobalColor(std::string_view n, Color v) { G().colors[std::string(n)] = v; }
void Shader::SetGlobalVector(std::string_view n, Vector4 v) { G().vectors[std::string(n)] = v; }
// Stored as a handle, so the global does not hold a bare pointer to a texture that may be
// destroyed later.
void Shader::SetGlobalTexture(std::string_view n, Texture* v) { G().textures[std::string(n)] = v; }

bool Shader::TryGetGlobalFloat(std::string_view n, float& out) {
    auto it = G().floats.find(n);
    if (it == G().floats.end()) return false;
    out = it->second;
    return true;
}
bool Shader::TryGetGlobalColor(std::string_view n, Color& out) {
    auto it = G().colors.find(n);
    if (it == G().colors.end()) return false;
    out = it->second;
    return true;
}
bool Shader::TryGetGlobalVector(std::string_view n, Vector4& out) {
    auto it = G().vectors.find(n);
    if (it == G().vectors.end()) return false;
    out = it->second;
    return true;
}
bool Shader::TryGetGlobalTexture(std::string_view n, Texture*& out) {
    auto it = G().textures.find(n);
    if (it == G().textures.end()) return false;
    // True means that the name was set; the texture itself can still be null, if null was set or
    // the texture has since been destroyed.
    out = it->second.get();
    return true;
}
float Shader::GetGlobalFloat(std::string_view n) {
    float v = 0;
    // The result can be ignored because a failed lookup leaves the default in v untouched. The
    // other getters below rely on this too.
    TryGetGlobalFloat(n, v);
    return v;
}
Color Shader::GetGlobalColor(std::string_view n) {
    Color v(0, 0, 0, 0);
    TryGetGlobalColor(n, v);
    return v;
}
Vector4 Shader::GetGlobalVector(std::string_view n) {
    Vector4 v;
    TryGetGlobalVector(n, v);
    return v;
}
Texture* Shader::GetGlobalTexture(std::string_view n) {
    Texture* v = nullptr;
    TryGetGlobalTexture(n, v);
    return v;
}

void Shader::EnableKeyword(std::string_view k) { G().keywords.emplace(k); }
void Shader::DisableKeyword(std::string_view k) {
    // Found first and erased by iterator, because std::set::erase takes no string_view key before
    // C++23.
    auto it = G().keywords.find(k);
    if (it != G().keywords.end()) G().keywords.erase(it);
}
bool Shader::IsKeywordEnabled(std::string_view k) { return G().keywords.find(k) != G().keywords.end(); }
std::vector<std::string> Shader::enabledGlobalKeywords() { return {G().keywords.begin(), G().keywords.end()}; }

// Property ids live in a separate table and survive this, so ids that callers have cached keep
// their meaning.
void Shader::ResetGlobals() { G() = Globals(); }

}  // namespace engine
