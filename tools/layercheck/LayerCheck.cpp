// duru_layer_check <source root>
// Reads the layer list of <root>/CMakeLists.txt (every duru_layer(...) call:
// its folders, include root and duru_* dependencies) and checks every
// #include of every file in a layer folder: the header must belong to the
// same layer, to one it depends on (directly or through others), or to no
// layer at all (test helpers, generated headers). Platform layers (include
// root "platform") may include nothing outside platform/. A layer with a
// duru_layer_areas(...) list is checked inside too: each of its files belongs
// to the most specific area listed (a folder or a file), and may include
// headers of its own level or of a lower one; files under tests/ may include
// any area of their layer. Prints each wrong-way include as "file:line: ..."
// and exits 1 when there is any.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Layer {
    std::string name;
    std::vector<std::string> dirs;  // relative to the root, '/'-separated
    std::string includeRoot = ".";
    std::vector<std::string> deps;  // layer names without the duru_ prefix
    std::set<std::string> closure;  // every layer it may include, itself too
    // Areas inside the layer's (first) folder, lowest first: each entry is a
    // path relative to the root and its level; entries of one level share it.
    std::vector<std::pair<std::string, int>> areas;
};

std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::string StripComments(const std::string& text) {
    std::string out;
    bool comment = false;
    for (char c : text) {
        if (c == '\n') comment = false;
        else if (c == '#') comment = true;
        if (!comment) out += c;
    }
    return out;
}

std::vector<Layer> ParseLayers(const std::string& cmake) {
    std::vector<Layer> layers;
    const std::string text = StripComments(cmake);
    const std::string key = "duru_layer(";
    for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + 1)) {
        if (at > 0 && (std::isalnum(static_cast<unsigned char>(text[at - 1])) || text[at - 1] == '_'))
            continue;  // part of another name
        size_t end = text.find(')', at);
        if (end == std::string::npos) break;
        std::istringstream words(text.substr(at + key.size(), end - at - key.size()));
        Layer layer;
        std::string word, mode;
        words >> layer.name;
        while (words >> word) {
            if (word == "DIRS" || word == "INCLUDE_ROOT" || word == "DEPS") { mode = word; continue; }
            if (mode == "DIRS") layer.dirs.push_back(word);
            else if (mode == "INCLUDE_ROOT") layer.includeRoot = word;
            else if (mode == "DEPS" && word.rfind("duru_", 0) == 0 && word.rfind("duru_ext_", 0) != 0)
                layer.deps.push_back(word.substr(5));
        }
        if (!layer.name.empty()) layers.push_back(std::move(layer));
    }
    return layers;
}

// Reads every duru_layer_areas(layer AREAS a b+c ...) call into its layer.
// Returns a message for a call that names no known layer, or "".
std::string ParseAreas(const std::string& cmake, std::vector<Layer>& layers) {
    const std::string text = StripComments(cmake);
    const std::string key = "duru_layer_areas(";
    for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + 1)) {
        if (at > 0 && (std::isalnum(static_cast<unsigned char>(text[at - 1])) || text[at - 1] == '_'))
            continue;
        size_t end = text.find(')', at);
        if (end == std::string::npos) break;
        std::istringstream words(text.substr(at + key.size(), end - at - key.size()));
        std::string name, word;
        words >> name;
        Layer* layer = nullptr;
        for (auto& l : layers)
            if (l.name == name) layer = &l;
        if (layer == nullptr || layer->dirs.empty()) return "areas of unknown layer '" + name + "'";
        int level = 0;
        while (words >> word) {
            if (word == "AREAS") continue;
            std::istringstream parts(word);
            for (std::string part; std::getline(parts, part, '+');)
                if (!part.empty()) layer->areas.emplace_back(layer->dirs.front() + "/" + part, level);
            ++level;
        }
    }
    return "";
}

void Close(std::vector<Layer>& layers) {
    std::map<std::string, Layer*> byName;
    for (auto& l : layers) byName[l.name] = &l;
    for (auto& l : layers) {
        std::vector<std::string> todo{l.name};
        while (!todo.empty()) {
            std::string n = todo.back();
            todo.pop_back();
            if (!l.closure.insert(n).second) continue;
            auto it = byName.find(n);
            if (it != byName.end())
                for (auto& d : it->second->deps) todo.push_back(d);
        }
    }
}

bool Under(const std::string& path, const std::string& dir) {
    return path.size() > dir.size() && path.compare(0, dir.size(), dir) == 0 && path[dir.size()] == '/';
}

// The layer whose folder holds `rel` (longest folder wins), or null.
const Layer* Owner(const std::vector<Layer>& layers, const std::string& rel) {
    const Layer* best = nullptr;
    size_t bestLen = 0;
    for (auto& l : layers)
        for (auto& d : l.dirs)
            if (Under(rel, d) && d.size() > bestLen) { best = &l; bestLen = d.size(); }
    return best;
}

// The most specific area of `layer` holding `rel` (a folder above it or the
// file itself): its index in layer.areas, or -1.
int AreaOf(const Layer& layer, const std::string& rel) {
    int best = -1;
    size_t bestLen = 0;
    for (size_t i = 0; i < layer.areas.size(); ++i) {
        const std::string& a = layer.areas[i].first;
        if ((rel == a || Under(rel, a)) && a.size() > bestLen) { best = int(i); bestLen = a.size(); }
    }
    return best;
}

bool InTests(const std::string& rel) {
    return rel.rfind("tests/", 0) == 0 || rel.find("/tests/") != std::string::npos;
}

std::string Rel(const fs::path& root, const fs::path& p) {
    return fs::relative(p, root).lexically_normal().generic_string();
}

// The header named by an #include line ("x" or <x>), or "" for any other line.
std::string IncludedName(const std::string& line) {
    size_t i = line.find_first_not_of(" \t");
    if (i == std::string::npos || line[i] != '#') return "";
    i = line.find_first_not_of(" \t", i + 1);
    if (i == std::string::npos || line.compare(i, 7, "include") != 0) return "";
    i = line.find_first_not_of(" \t", i + 7);
    if (i == std::string::npos || (line[i] != '"' && line[i] != '<')) return "";
    const char close = line[i] == '"' ? '"' : '>';
    const size_t end = line.find(close, i + 1);
    return end == std::string::npos ? "" : line.substr(i + 1, end - i - 1);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: duru_layer_check <source root>\n");
        return 2;
    }
    const fs::path root = fs::weakly_canonical(argv[1]);
    const fs::path cmake = root / "CMakeLists.txt";
    if (!fs::exists(cmake)) {
        std::fprintf(stderr, "layer check: no CMakeLists.txt in %s\n", root.c_str());
        return 2;
    }
    std::vector<Layer> layers = ParseLayers(ReadAll(cmake));
    if (layers.empty()) {
        std::fprintf(stderr, "layer check: no duru_layer(...) in %s\n", cmake.c_str());
        return 2;
    }
    if (std::string bad = ParseAreas(ReadAll(cmake), layers); !bad.empty()) {
        std::fprintf(stderr, "layer check: %s in %s\n", bad.c_str(), cmake.c_str());
        return 2;
    }
    Close(layers);

    std::vector<std::string> errors;
    size_t files = 0, checked = 0;
    for (const Layer& layer : layers) {
        const bool platform = layer.includeRoot == "platform";
        for (const std::string& dir : layer.dirs) {
            if (!fs::is_directory(root / dir)) continue;
            for (auto& entry : fs::recursive_directory_iterator(root / dir)) {
                if (!entry.is_regular_file()) continue;
                const std::string ext = entry.path().extension().string();
                if (ext != ".h" && ext != ".cpp" && ext != ".hpp" && ext != ".inl") continue;
                const std::string self = Rel(root, entry.path());
                if (Owner(layers, self) != &layer) continue;  // a nested folder of another layer
                ++files;
                // The file's area inside its layer (none when the layer lists no areas).
                bool areaChecked = !layer.areas.empty() && !InTests(self);
                const int area = areaChecked ? AreaOf(layer, self) : -1;
                if (areaChecked && area < 0) {
                    errors.push_back(self + ": belongs to no area of layer '" + layer.name + "'");
                    areaChecked = false;
                }
                std::ifstream in(entry.path());
                std::string line;
                for (int number = 1; std::getline(in, line); ++number) {
                    const std::string inc = IncludedName(line);
                    if (inc.empty()) continue;
                    // Resolve as the compiler would: beside the file, then the include roots.
                    std::vector<fs::path> tries{entry.path().parent_path() / inc, root / "platform" / inc};
                    if (!platform) tries.insert(tries.begin() + 1, root / inc);
                    std::string found;
                    for (auto& t : tries)
                        if (fs::is_regular_file(t)) { found = Rel(root, t); break; }
                    if (found.empty()) {
                        if (platform && fs::is_regular_file(root / inc))
                            errors.push_back(self + ":" + std::to_string(number) + ": includes \"" + inc +
                                             "\" from outside platform/");
                        continue;  // a system or generated header
                    }
                    ++checked;
                    const Layer* owner = Owner(layers, found);
                    if (owner == nullptr) {
                        if (platform && !Under(found, "platform"))
                            errors.push_back(self + ":" + std::to_string(number) + ": includes \"" + inc +
                                             "\" from outside platform/");
                        continue;
                    }
                    if (!layer.closure.count(owner->name)) {
                        errors.push_back(self + ":" + std::to_string(number) + ": includes \"" + inc +
                                         "\" of layer '" + owner->name + "', which layer '" + layer.name +
                                         "' does not depend on");
                        continue;
                    }
                    if (owner != &layer || !areaChecked) continue;
                    const int target = AreaOf(layer, found);
                    if (target < 0) continue;  // reported where it is checked itself
                    if (layer.areas[target].second > layer.areas[area].second) {
                        const size_t cut = layer.dirs.front().size() + 1;
                        errors.push_back(self + ":" + std::to_string(number) + ": includes \"" + inc +
                                         "\" of area '" + layer.areas[target].first.substr(cut) +
                                         "', which stands above area '" + layer.areas[area].first.substr(cut) +
                                         "' in layer '" + layer.name + "'");
                    }
                }
            }
        }
    }
    std::sort(errors.begin(), errors.end());
    for (auto& e : errors) std::cout << e << "\n";
    if (!errors.empty()) {
        std::cout << "layer check: " << errors.size() << " wrong-way includes\n";
        return 1;
    }
    std::cout << "layer check: " << files << " files, " << checked << " includes, all point down\n";
    return 0;
}
