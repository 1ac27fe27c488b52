/*
 * Turns separated text into rows of m_dataList by two routes. LoadFile picks a path, opens it and
 * hands the stream to Load, which pulls logical lines through ReadLine; LoadStream, LoadByText and
 * LoadByChars all end in LoadChars, which scans text already in memory. Both routes cut a finished
 * line with SplitRow and append it, after emptying the table when bAdd is false. LoadFile sets
 * filename, which the unclosed-quote log then names, so a later in-memory load still reports the
 * last file path.
 */
#include "core/tables/CsvReader.h"

#include <exception>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <system_error>

#include "core/log/Log.h"
#include "core/util/Util.h"

namespace BF {

namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

// substr clamps its length, so a text shorter than the mark compares unequal instead of reading
// past the end.
std::string_view SkipBom(std::string_view text) {
    if (text.substr(0, kBom.size()) == kBom) text.remove_prefix(kBom.size());
    return text;
}

void LogUnclosedQuote(const std::string& file) {
    Log::Error("file:{0} quote not closed, the rest of the text is one row!", file);
}

CsvReader::Row SplitRow(std::string_view line, char compart) {
    CsvReader::Row row;
    Util::Split(line, row, compart);
    return row;
}

}  // namespace

// Parity is enough to tell whether a line ends inside quotes: a,"b holds one quote and is open,
// while a doubled "" adds two and changes nothing.
bool CsvReader::CheckVaild(std::string_view line) {
    size_t quotes = 0;
    for (char c : line)
        if (c == '"') ++quotes;
    return quotes % 2 == 0;
}

namespace {
// One physical line (CR, LF or CR LF ends it), or none at the end. Reads the
// stream's buffer directly (a get() per character costs a sentry each).
std::optional<std::string> ReadPhysicalLine(std::istream& in) {
    using Traits = std::istream::traits_type;
    std::streambuf* sb = in.rdbuf();
    if (!sb || !in.good()) return std::nullopt;
    std::string line;
    // Tells an empty line from the end of input: "a\n\n" gives "a", then "", then none.
    bool any = false;
    for (Traits::int_type c = sb->sbumpc(); !Traits::eq_int_type(c, Traits::eof()); c = sb->sbumpc()) {
        any = true;
        if (c == '\n') return line;
        if (c == '\r') {
            // sgetc peeks without consuming, so a lone CR does not swallow the first character of
            // the next line.
            if (Traits::eq_int_type(sb->sgetc(), '\n')) sb->sbumpc();
            return line;
        }
        line += Traits::to_char_type(c);
    }
    // Reading the buffer directly sets no stream state, so the end is recorded by hand; the next
    // call then stops at the good() test.
    in.setstate(std::ios::eofbit);
    if (!any) return std::nullopt;
    return line;
}
}  // namespace

std::optional<std::string> CsvReader::ReadLine(std::istream& reader) {
    std::optional<std::string> line = ReadPhysicalLine(reader);
    if (!line) return line;
    // The line a,"b followed by c" becomes a,"bc". If the input ends while the quote is open, the
    // text gathered so far is returned.
    while (!CheckVaild(*line)) {
        std::optional<std::string> next = ReadPhysicalLine(reader);
        if (!next) break;
        *line += *next;
    }
    return line;
}

void CsvReader::Load(std::istream& reader, char compart, bool bAdd) {
    if (!bAdd) {
        m_dataList.clear();
        // Lets a derived reader drop what it built from the old rows, as KeyCsvReader does with
        // its key map.
        OnClear();
    }
    while (std::optional<std::string> line = ReadLine(reader)) {
        if (!CheckVaild(*line)) LogUnclosedQuote(filename);
        if (line->size() >= 2 && (*line)[0] == '/' && (*line)[1] == '/') continue;
        m_dataList.push_back(SplitRow(*line, compart));
    }
}

void CsvReader::LoadStream(rt::Stream& stream, char compart, bool bAdd) {
    const std::vector<uint8_t> bytes = stream.ReadToEnd();
    const std::string text = rt::DecodeUtf8(bytes);
    // SkipBom returns a view into text, which therefore has to outlive this call.
    LoadByText(SkipBom(text), compart, bAdd);
}

void CsvReader::LoadByText(std::string_view text, char compart, bool bAdd) { LoadChars(text, compart, bAdd); }

void CsvReader::LoadByChars(std::span<const char> chars, int lenght, char compart, bool bAdd) {
    // Returns before the table is touched, so the old rows stay even when bAdd is false.
    if (!chars.data()) return;
    if (lenght > 0 && size_t(lenght) > chars.size())
        throw std::out_of_range("Index was outside the bounds of the array.");
    const size_t n = lenght < 0 ? chars.size() : size_t(lenght);
    LoadChars(std::string_view(chars.data(), n), compart, bAdd);
}

void CsvReader::LoadChars(std::string_view chars, char compart, bool bAdd) {
    // The key map of a derived reader survives: no OnClear here.
    if (!bAdd) m_dataList.clear();
    bool quoted = false;
    size_t start = 0;
    for (size_t i = 0; i < chars.size(); ++i) {
        const char c = chars[i];
        if (c == '"') {
            quoted = !quoted;
        } else if ((c == '\r' || c == '\n') && !quoted) {
            // The i > start test drops empty lines and also absorbs CR LF: in "a\r\nb" the CR
            // stores "a" and moves start to the LF, which then finds nothing to store.
            if (i > start) m_dataList.push_back(SplitRow(chars.substr(start, i - start), compart));
            start = i + 1;
        }
    }
    if (quoted) LogUnclosedQuote(filename);
    if (chars.size() > start) m_dataList.push_back(SplitRow(chars.substr(start), compart));
}

bool CsvReader::LoadFile(const std::string& file, char compart, bool bAdd) {
    namespace fs = std::filesystem;
    std::error_code ec;
    std::string path = "Data/" + file;
    if (!fs::exists(path, ec)) path = (fs::path(workPath()) / file).string();
    // Set before the second existence check, so after a miss it holds the workPath candidate.
    filename = path;
    if (!fs::exists(path, ec)) {
        Log::Error("file:{0} not find!", file);
        return false;
    }
    std::string copy;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        // Held open elsewhere: read a copy beside it.
        copy = path + "__copy__";
        // Without an overwrite option the copy fails if one of that name already exists.
        if (!fs::copy_file(path, copy, fs::copy_options::none, ec)) {
            Log::Error("file:{0} open failed: {1}", path, ec.message());
            return false;
        }
        in.open(copy, std::ios::binary);
        if (!in) {
            Log::Error("file:{0} open failed!", path);
            fs::remove(copy, ec);
            return false;
        }
    }
    char bom[3] = {};
    in.read(bom, 3);
    if (!(in.gcount() == 3 && std::string_view(bom, 3) == kBom)) {
        // A file under three bytes leaves the fail bit set, and seekg would do nothing until it is
        // cleared.
        in.clear();
        in.seekg(0);
    }
    try {
        Load(in, compart, bAdd);
    } catch (...) {
        // Rows stored before the exception stay in the table, and the result is still true.
        Log::Exception(std::current_exception());
    }
    in.close();
    if (!copy.empty()) fs::remove(copy, ec);
    return true;
}

int CsvReader::GetXCount(int y) const {
    if (y < 0) throw std::out_of_range("Index was out of range. Must be non-negative and less than the size of the collection.");
    if (size_t(y) >= m_dataList.size()) return 0;
    return int(m_dataList[size_t(y)].size());
}

const CsvReader::Row& CsvReader::getList(int y) const {
    if (y < 0 || size_t(y) >= m_dataList.size())
        throw std::out_of_range("Index was out of range. Must be non-negative and less than the size of the collection.");
    return m_dataList[size_t(y)];
}

void CsvReader::ForEach(int start, int end, const RowFn& fun) const {
    // The size is read again on each pass, so a callback that shrinks the table ends the loop
    // early. A start of -2 begins at row 0.
    for (int i = std::max(start, 0); i < end && size_t(i) < m_dataList.size(); ++i) {
        try {
            fun(i, m_dataList[size_t(i)]);
        } catch (...) {
            Log::Exception(std::current_exception());
        }
    }
}

}  // namespace BF
