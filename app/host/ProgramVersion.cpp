/*
 * Picks one channel's entry out of a tab-separated table and names the file for its package. Load
 * compares the channel's rows with the version in ProgramConfig, so calling it may trigger the
 * first read of that configuration.
 */
#include "app/host/ProgramVersion.h"

#include "app/host/ProgramConfig.h"
#include "core/log/Log.h"
#include "core/tables/CsvReader.h"
#include "core/util/UtilityFile.h"

namespace BF {

std::string ProgramVersion::Data::GetLocalFile() const {
    if (!md5.empty()) return Utility::GetUpdateTempPath(md5 + ".apk");
    return Utility::GetUpdateTempPath((version ? version->ToString() : std::string()) + ".apk");
}

bool ProgramVersion::Load(std::span<const uint8_t> bytes, const std::string& channel, std::optional<Data>& d) {
    d.reset();
    CsvReader table;
    table.LoadByChars(std::span<const char>(reinterpret_cast<const char*>(bytes.data()), bytes.size()), -1, '\t', false);
    const Version& own = ProgramConfig::Default().version;
    for (const CsvReader::Row& cells : table.m_dataList) {
        if (cells.empty() || cells[0] != channel) continue;
        // Rows may be short: a cell past the end reads as empty.
        auto cell = [&](size_t n) { return n < cells.size() ? cells[n] : std::string(); };
        Data entry;
        const std::string v = cell(1);
        if (v == "0") {
            entry.version = own;
        } else {
            entry.version = Version::TryParse(v);
            // A row with an unreadable version is skipped and leaves an earlier entry in place; if
            // the channel has no other row, the result is false.
            if (!entry.version) {
                Log::Error("ProgramVersion: channel:{0} version:{1} is not a version!", channel, v);
                continue;
            }
        }
        entry.url = cell(2);
        entry.text = cell(3);
        entry.md5 = cell(4);
        // Compared before the move below gives the entry away. With own version 2.0.0, rows 1.0.0,
        // 2.0.0, 3.0.0 give the second; without that row the last one, 3.0.0, stays.
        const bool isOwn = *entry.version == own;
        d = std::move(entry);
        if (isOwn) return true;
    }
    return d.has_value();
}

}  // namespace BF
