#include "grids/terrain/ExploreMapEditorData.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "core/log/Log.h"

namespace BF {

namespace {

int32_t ReadInt(const ExploreMapEditorData::Json& json, const char* key) {
    auto it = json.find(key);
    if (it == json.end()) throw std::invalid_argument(std::string("no \"") + key + "\"");
    if (!it->is_number_integer())
        throw std::invalid_argument(std::string("\"") + key + "\" is not an integer");
    if (it->is_number_unsigned()) {
        const auto v = it->get<uint64_t>();
        if (v > uint64_t(std::numeric_limits<int32_t>::max()))
            throw std::invalid_argument(std::string("\"") + key + "\" is outside int32");
        return int32_t(v);
    }
    const auto v = it->get<int64_t>();
    if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
        throw std::invalid_argument(std::string("\"") + key + "\" is outside int32");
    return int32_t(v);
}

// The whole file; false (logged) when it cannot be read or is too large.
bool ReadFile(const std::string& file, std::string& text) {
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) return true;
    const uintmax_t n = std::filesystem::file_size(file, ec);
    if (ec) {
        Log::Error("ExploreMapEditorData.OnSaveMap: {0} cannot be read: {1}", file, ec.message());
        return false;
    }
    if (n > ExploreMapEditorData::kMaxFileBytes) {
        Log::Error("ExploreMapEditorData.OnSaveMap: {0} is too large ({1} bytes)", file, n);
        return false;
    }
    std::ifstream in(file, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    if (!in && !in.eof()) {
        Log::Error("ExploreMapEditorData.OnSaveMap: {0} cannot be read", file);
        return false;
    }
    text = std::move(s).str();
    if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);
    return true;
}

}  // namespace

ExploreMapEditorData::Json ExploreMapEditorData::ToJson() const {
    Json j = Json::object();
    j["mapId"] = mapId;
    j["width"] = width;
    j["height"] = height;
    return j;
}

rt::Ref<ExploreMapEditorData> ExploreMapEditorData::ToObject(const Json& json) {
    if (!json.is_object()) throw std::invalid_argument("a record is not an object");
    auto id = json.find("mapId");
    if (id == json.end() || !id->is_string()) throw std::invalid_argument("\"mapId\" is not a string");
    auto d = rt::MakeRef<ExploreMapEditorData>();
    d->mapId = id->get<std::string>();
    d->width = ReadInt(json, "width");
    d->height = ReadInt(json, "height");
    return d;
}

void ExploreMapEditorData::CloneTo(ExploreMapEditorData& data) const {
    data.width = width;
    data.height = height;
}

bool ExploreMapEditorData::OnSaveMap(const ExploreMapEditorData& data, const std::string& file) {
    std::string text;
    if (!ReadFile(file, text)) return false;
    std::vector<rt::Ref<ExploreMapEditorData>> list;
    if (text.empty()) {
        auto d = rt::MakeRef<ExploreMapEditorData>();
        d->mapId = data.mapId;
        data.CloneTo(*d);
        list.push_back(std::move(d));
    } else {
        try {
            const Json all = Json::parse(text);
            if (!all.is_array()) throw std::invalid_argument("the file does not hold a JSON array");
            list.reserve(all.size());
            for (const Json& e : all) list.push_back(ToObject(e));
        } catch (const std::exception& e) {
            Log::Error("ExploreMapEditorData.OnSaveMap: {0} kept as it was: {1}", file, e.what());
            return false;
        }
        bool found = false;
        for (auto& r : list) {
            if (r->mapId == data.mapId) {
                data.CloneTo(*r);
                found = true;
                break;
            }
        }
        if (!found) {
            auto d = rt::MakeRef<ExploreMapEditorData>();
            d->mapId = data.mapId;
            data.CloneTo(*d);
            list.push_back(std::move(d));
        }
    }
    Json out = Json::array();
    for (const auto& r : list) out.push_back(r->ToJson());
    const std::string bytes = out.dump();

    // The new text goes to a file beside the old one, which it then replaces
    // in one rename: a failed write never leaves a half-written file.
    const std::string tmp = file + ".tmp";
    std::error_code ec;
    {
        std::ofstream o(tmp, std::ios::binary | std::ios::trunc);
        o.write(bytes.data(), std::streamsize(bytes.size()));
        o.close();
        if (!o) {
            Log::Error("ExploreMapEditorData.OnSaveMap: {0} cannot be written", tmp);
            std::filesystem::remove(tmp, ec);
            return false;
        }
    }
    std::filesystem::rename(tmp, file, ec);
    if (ec) {
        Log::Error("ExploreMapEditorData.OnSaveMap: {0} cannot replace {1}: {2}", tmp, file, ec.message());
        std::filesystem::remove(tmp, ec);
        return false;
    }
    return true;
}

}  // namespace BF
