#pragma once
// Small fixtures for the resource tests: a temporary folder removed at the
// end, files written and read whole, archives made from (name, bytes) lists.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "engine/files/AppFolders.h"
#include "engine/files/BuiltinFiles.h"
#include "engine/log/EngineLog.h"
#include "resources/packs/Archive.h"
#include "resources/packs/ResourcesPack.h"
#include "resources/packs/ResourcesPath.h"
#include "resources/packs/StreamingAssetLoad.h"
#include "runtime/Stream.h"

namespace packtest {

namespace fs = std::filesystem;

using Bytes = std::vector<uint8_t>;
using Entries = std::vector<std::pair<std::string, std::string>>;

inline Bytes ToBytes(std::string_view s) { return Bytes(s.begin(), s.end()); }

inline void WriteFile(const std::string& path, std::string_view content) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(content.data(), std::streamsize(content.size()));
}
inline std::string ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}
inline std::string ReadAll(rt::Stream& s) {
    auto b = s.ReadToEnd();
    return std::string(b.begin(), b.end());
}

// Puts the resource set, the built-in files, the app folders and the engine
// log back as a test found them.
inline void ResetResourceWorld() {
    BF::ResourcesPack::Release();
    BF::StreamingAssetLoad::Release();
    engine::BuiltinFiles::Clear();
    engine::AppFolders::SetRoot("");
    ResourcesPath::Reset();
    engine::EngineLog::SetConsole(true);
}

// Writes an archive of the entries with the framework's writer.
inline void MakeArchive(const std::string& path, const Entries& entries) {
    std::vector<BF::Archive::Item> items;
    for (auto& [name, content] : entries)
        items.push_back({name, rt::MakeRef<rt::MemoryStream>(std::span<const uint8_t>(
                                   reinterpret_cast<const uint8_t*>(content.data()), content.size()))});
    std::vector<uint8_t> buffer(4096);
    BF::Archive::Generate(path, items, buffer);
}

class TempDir {
public:
    TempDir() {
        std::string tmpl = (fs::temp_directory_path() / "duru-res-XXXXXX").string();
        if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
        path_ = tmpl;
    }
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    const std::string& path() const { return path_; }
    std::string operator/(std::string_view leaf) const { return path_ + "/" + std::string(leaf); }

private:
    std::string path_;
};

}  // namespace packtest
