// Text tables come from resource files: the first byte picks the separator
// (tab or comma) and the reader (lines or characters), the rest is the text.
// The readers never read outside the text, the character reader keeps no
// empty row, and the cell getters answer for every cell and outside the table.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>

#include "FuzzCheck.h"
#include "core/tables/CsvLoadKey.h"

using fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const char sep = (data[0] & 1) ? ',' : '\t';
    const bool byLines = data[0] & 2;
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    BF::CsvLoadKey t;
    if (byLines) {
        std::istringstream in{std::string(text)};
        t.Load(in, sep, false);
        size_t breaks = 1;
        for (char c : text)
            if (c == '\n' || c == '\r') ++breaks;
        Check(size_t(t.YCount()) <= breaks);
    } else {
        t.LoadByChars(std::span<const char>(text), int(text.size()), sep, false);
        for (const auto& row : t.m_dataList) Check(!row.empty());
    }
    if (t.YCount() > 0) t.generateKey(0);
    for (int y = -1; y <= t.YCount(); ++y) {
        const int columns = y >= 0 ? t.GetXCount(y) : 0;
        for (int x = -1; x <= columns; ++x) {
            const std::string s = t.getStr(y, x);
            Check(y >= 0 && x >= 0 && x < columns ? s == t.getList(y)[size_t(x)] : s.empty());
            t.getInt(y, x, 0);
            t.getFloat(y, x, 0);
            t.getBool(y, x, false);
            t.getInts(y, x, '|');
        }
    }
    for (const auto& [key, column] : t.KeyToIndexList) Check(t.TryIndex(key) == column);
    return 0;
}
