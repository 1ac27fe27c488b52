/*
 * Converts map records to and from JSON and saves one record into a file that holds a list of
 * them. OnSaveMap resolves links, reads and parses the whole file, changes or appends one record,
 * and writes the full list to a temporary file that is renamed over the target. ReadInt and
 * ToObject report bad data by throwing, and OnSaveMap catches that before it has written anything.
 * Once the rename is done the save counts as successful, whatever syncing the folder brings.
 */
#include "grids/terrain/ExploreMapEditorData.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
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
    // The JSON library keeps non-negative parsed integers as unsigned. They are compared as
    // uint64_t, because a value above the int64_t range would turn negative if read as signed and
    // could pass the check. 2147483647 passes, 2147483648 raises.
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
    const bool there = std::filesystem::exists(file, ec);
    if (ec) {
        Log::Error("ExploreMapEditorData.OnSaveMap: {0} cannot be read: {1}", file, ec.message());
        return false;
    }
    // A missing file is a success that leaves text untouched; OnSaveMap passes an empty string, so
    // it goes on as with an empty file.
    if (!there) return true;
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
    // A file that could not be opened has its fail bit set without end of file. An empty file sets
    // the fail bit on s, not on in, so it passes.
    if (!in && !in.eof()) {
        Log::Error("ExploreMapEditorData.OnSaveMap: {0} cannot be read", file);
        return false;
    }
    text = std::move(s).str();
    // Without its UTF-8 byte order mark, a file that holds nothing else counts as empty.
    if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);
    return true;
}

// The file a path names, following symbolic links (a bounded number), so a
// save writes through a link and leaves the link itself in place. False
// (logged) when a link cannot be read or the chain is too long.
bool ResolveLinks(const std::string& file, std::string& target) {
    namespace fs = std::filesystem;
    fs::path p = file;
    // Each round examines one path, so up to 39 links in a row are followed; links that form a
    // circle use up the rounds and are refused.
    for (int hops = 0; hops < 40; ++hops) {
        std::error_code ec;
        const fs::file_status st = fs::symlink_status(p, ec);
        // A path that does not exist is no error: it becomes the target, so a first save can
        // create the file, even through a link that points to nothing yet.
        if (ec && ec != std::errc::no_such_file_or_directory) {
            Log::Error("ExploreMapEditorData.OnSaveMap: {0} cannot be read: {1}", p.string(), ec.message());
            return false;
        }
        if (!fs::is_symlink(st)) {
            target = p.string();
            return true;
        }
        fs::path next = fs::read_symlink(p, ec);
        if (ec) {
            Log::Error("ExploreMapEditorData.OnSaveMap: the link {0} cannot be read: {1}", p.string(),
                       ec.message());
            return false;
        }
        // A relative link counts from the folder of the link, not the working folder: a/b pointing
        // to c.json gives a/c.json.
        p = next.is_absolute() ? next : p.parent_path() / next;
    }
    Log::Error("ExploreMapEditorData.OnSaveMap: {0} is a chain of too many links", file);
    return false;
}

// Makes what was written to the folder of `path` durable (its rename).
void SyncFolder(const std::string& path) {
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    // A bare file name has an empty parent path, which open would refuse.
    const std::string dir = parent.empty() ? std::string(".") : parent.string();
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    if (::fsync(fd) != 0)
        Log::Warning("ExploreMapEditorData.OnSaveMap: the folder {0} cannot be synced: {1}", dir,
                     std::strerror(errno));
    ::close(fd);
}

}  // namespace

// A save rebuilds every record through ToObject and ToJson, so a new field has to be added to both
// or it is lost from the file.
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

bool ExploreMapEditorData::OnSaveMap(const ExploreMapEditorData& data, const std::string& path) {
    std::string file;
    // From here on only the resolved path is used, which puts the temporary file beside the real
    // file and not beside a link.
    if (!ResolveLinks(path, file)) return false;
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
            // One bad record refuses the whole save: the file is rewritten from this list, so a
            // skipped record would vanish.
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
                // Only the first match changes; later records with the same id are written back as
                // they were.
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

    // The new text goes to a new file of a unique name beside the old one,
    // synced, which then replaces the old one in one rename: a failed write
    // never leaves a half-written file, and no other file is overwritten.
    std::string tmp = file + ".XXXXXX";
    // mkstemp fills the real name into tmp, which the rename and the clean-up rely on. Being in
    // the same folder keeps both names on one file system, as rename requires.
    const int fd = ::mkstemp(tmp.data());
    if (fd < 0) {
        Log::Error("ExploreMapEditorData.OnSaveMap: no temporary file can be made beside {0}: {1}", file,
                   std::strerror(errno));
        return false;
    }
    std::error_code ec;
    auto fail = [&](const char* what) {
        // Logged before the close, which could change errno.
        Log::Error("ExploreMapEditorData.OnSaveMap: {0} cannot be {1}: {2}", tmp, what, std::strerror(errno));
        ::close(fd);
        std::filesystem::remove(tmp, ec);
        return false;
    };
    // mkstemp makes the file readable by its owner only, so it takes over the old file's mode, or
    // 0644 when there is none.
    struct stat old {};
    (void)::fchmod(fd, ::stat(file.c_str(), &old) == 0 ? (old.st_mode & 07777) : 0644);
    // write may accept only part: if 60 of 100 bytes go through, the next round sends the other
    // 40. An interrupted call is repeated.
    for (size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail("written");
        }
        done += size_t(n);
    }
    // Synced before the rename, or a crash could leave the final name on data that never reached
    // the disk.
    if (::fsync(fd) != 0) return fail("synced");
    // Does not go through fail, which would close the descriptor a second time.
    if (::close(fd) != 0) {
        Log::Error("ExploreMapEditorData.OnSaveMap: {0} cannot be written: {1}", tmp, std::strerror(errno));
        std::filesystem::remove(tmp, ec);
        return false;
    }
    std::filesystem::rename(tmp, file, ec);
    if (ec) {
        Log::Error("ExploreMapEditorData.OnSaveMap: {0} cannot replace {1}: {2}", tmp, file, ec.message());
        std::filesystem::remove(tmp, ec);
        return false;
    }
    SyncFolder(file);
    return true;
}

}  // namespace BF
