/*
 * Loads a delimited text file into rows of cells and reads single cells as text, numbers, bools or
 * lists. LoadFile opens the stream, has LoadStream parse it and reports success as a bool, logging
 * errors instead of raising them. The getters go through Cell, which answers null for a position
 * outside the table, so callers need no bounds checks of their own.
 */
#include "core/tables/CsvLoadKey.h"

#include <exception>

#include "core/log/Log.h"
#include "core/util/ResourceFiles.h"
#include "core/util/Util.h"

namespace BF {

bool CsvLoadKey::LoadFile(const std::string& file, char compart, bool bAdd) {
    rt::Ref<rt::Stream> stream;
    try {
        stream = ResourceFiles::GetStream(file);
    } catch (...) {
        Log::Exception(std::current_exception());
    }
    if (!stream) {
        Log::Error("file:{0} not find!", file);
        return false;
    }
    // Set only once a stream is open, so a file that is not found leaves the earlier name and rows
    // as they were.
    filename = file;
    bool ok = true;
    try {
        LoadStream(*stream, compart, bAdd);
    } catch (...) {
        Log::Error("file:{0} read failed!", file);
        Log::Exception(std::current_exception());
        ok = false;
    }
    // Closing has its own guard: it runs after a failed read too, and an error here is logged
    // without changing the result.
    try {
        stream->Close();
    } catch (...) {
        Log::Exception(std::current_exception());
    }
    return ok;
}

// Negative indexes are refused before the casts to size_t, which would turn them into huge values.
// The column is checked against its own row, so rows may differ in length. The pointer refers into
// m_dataList and holds only while that row is unchanged.
const std::string* CsvLoadKey::Cell(int y, int x) const {
    if (y < 0 || x < 0 || size_t(y) >= m_dataList.size()) return nullptr;
    const Row& row = m_dataList[size_t(y)];
    return size_t(x) < row.size() ? &row[size_t(x)] : nullptr;
}

std::string CsvLoadKey::getStr(int y, int x) const {
    const std::string* s = Cell(y, x);
    return s ? *s : std::string();
}

std::vector<std::string> CsvLoadKey::getStrs(int y, int x, char c) const {
    std::vector<std::string> out;
    const std::string* s = Cell(y, x);
    // A missing or empty cell gives no items, not one empty item. Inside a text empty items are
    // kept: "a,,b" split at ',' gives "a", "" and "b".
    if (!s || s->empty()) return out;
    size_t start = 0;
    while (true) {
        const size_t at = s->find(c, start);
        out.push_back(s->substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) return out;
        start = at + 1;
    }
}

namespace {
// Turns a missing cell into an empty view, so the parsers below treat it just like an empty cell.
std::string_view View(const std::string* s) { return s ? std::string_view(*s) : std::string_view(); }
}  // namespace

int32_t CsvLoadKey::getInt(int y, int x, int32_t def) const { return Util::IntParse(View(Cell(y, x)), def); }
float CsvLoadKey::getFloat(int y, int x, float defValue) const { return Util::FloatParse(View(Cell(y, x)), defValue); }
int64_t CsvLoadKey::getLong(int y, int x, int64_t defValue) const { return Util::LongParse(View(Cell(y, x)), defValue); }
bool CsvLoadKey::getBool(int y, int x, bool defValue) const { return Util::BoolParse(View(Cell(y, x)), defValue); }
std::vector<int32_t> CsvLoadKey::getInts(int y, int x, char c) const { return Util::IntsParse(View(Cell(y, x)), c); }
std::vector<float> CsvLoadKey::getFloats(int y, int x, char c) const { return Util::FloatsParse(View(Cell(y, x)), c); }
std::vector<bool> CsvLoadKey::getBools(int y, int x, char c) const { return Util::BoolsParse(View(Cell(y, x)), c); }

}  // namespace BF
