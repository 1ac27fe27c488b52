#include "app/host/ProgramVersion.h"

#include <string_view>
#include <vector>

#include "app/host/ProgramConfig.h"
#include "core/log/Log.h"
#include "engine/files/AppFolders.h"

namespace BF {

namespace {

// The update folder of downloads and work files.
std::string UpdateTempPath(const std::string& name) {
    return engine::AppFolders::temporaryCachePath() + "UpdateTemp/" + name;
}

std::vector<std::string_view> SplitTabs(std::string_view line) {
    std::vector<std::string_view> cells;
    size_t i = 0;
    for (;;) {
        const size_t tab = line.find('\t', i);
        cells.push_back(line.substr(i, tab == std::string_view::npos ? std::string_view::npos : tab - i));
        if (tab == std::string_view::npos) break;
        i = tab + 1;
    }
    return cells;
}

}  // namespace

std::string ProgramVersion::Data::GetLocalFile() const {
    if (!md5.empty()) return UpdateTempPath(md5 + ".apk");
    return UpdateTempPath((version ? version->ToString() : std::string()) + ".apk");
}

bool ProgramVersion::Load(std::span<const uint8_t> bytes, const std::string& channel, std::optional<Data>& d) {
    d.reset();
    std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    const Version& own = ProgramConfig::Default().version;
    size_t i = 0;
    while (i < text.size()) {
        size_t end = text.find_first_of("\r\n", i);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = text.substr(i, end - i);
        if (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ++end;
        i = end + 1;
        if (line.empty()) continue;
        const auto cells = SplitTabs(line);
        if (cells[0] != channel) continue;
        auto cell = [&](size_t n) { return n < cells.size() ? std::string(cells[n]) : std::string(); };
        Data entry;
        const std::string v = cell(1);
        if (v == "0") {
            entry.version = own;
        } else {
            entry.version = Version::TryParse(v);
            if (!entry.version) {
                Log::Error("ProgramVersion: channel:{0} version:{1} is not a version!", channel, v);
                continue;
            }
        }
        entry.url = cell(2);
        entry.text = cell(3);
        entry.md5 = cell(4);
        const bool isOwn = *entry.version == own;
        d = std::move(entry);
        if (isOwn) return true;
    }
    return d.has_value();
}

}  // namespace BF
