#pragma once
// Text tables: rows of fields split at one separator character chosen by
// the caller (tab in the framework's own tables).
//
// Two readers: `Load` takes logical lines from a text reader (a line with
// an odd number of '"' is joined to the next without the line break; lines
// starting with "//" are skipped; an empty line is an empty row), while
// `LoadByChars` (and `LoadStream`, `LoadByText`) walks the characters (a line
// break inside quotes stays in the line; empty lines vanish; "//" lines are
// kept). Both split a line with Util::Split: quotes do not protect a
// separator and stay in the text, "\n" becomes a line feed, a trailing
// separator adds no field.
//
// Texts are UTF-8; the separator, quote and line breaks are ASCII, so the
// walk goes byte by byte and `lenght` counts bytes.
#include <cstdint>
#include <functional>
#include <istream>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/Stream.h"

namespace BF {

class CsvReader {
public:
    using Row = std::vector<std::string>;
    using RowFn = std::function<void(int rowIndex, const Row& row)>;

    CsvReader() = default;
    explicit CsvReader(std::string workPath) : m_workPath(std::move(workPath)) {}
    virtual ~CsvReader() = default;

    std::vector<Row> m_dataList;
    // The path last used by LoadFile.
    std::string filename;

    // The folder LoadFile searches second.
    virtual const std::string& workPath() const { return m_workPath; }
    virtual void workPath(std::string value) { m_workPath = std::move(value); }
    // Called when Load empties the table.
    virtual void OnClear() {}
    // "Data/" + file below the working folder, else workPath/file.
    virtual bool LoadFile(const std::string& file, char compart, bool bAdd);
    // Fields of row y; 0 at or past the last row; a negative y raises
    // std::out_of_range.
    virtual int GetXCount(int y) const;
    virtual int YCount() const { return int(m_dataList.size()); }

    void Load(std::istream& reader, char compart, bool bAdd);
    // The whole stream as UTF-8 (a byte-order mark skipped), through LoadByText.
    void LoadStream(rt::Stream& stream, char compart, bool bAdd);
    void LoadByText(std::string_view text, char compart, bool bAdd);
    // The first `lenght` bytes of `chars` (-1: all of them); nothing for a
    // null array. A length past the array raises std::out_of_range before
    // anything is read.
    void LoadByChars(std::span<const char> chars, int lenght, char compart, bool bAdd);

    // Raises std::out_of_range outside the table.
    const Row& getList(int y) const;

    // fun(rowIndex, row) for rows start..end-1; an exception of a call is
    // logged and the next row follows.
    void ForEach(const RowFn& fun) const { ForEach(0, YCount(), fun); }
    void ForEach(int start, const RowFn& fun) const { ForEach(start, YCount(), fun); }
    void ForEach(int start, int end, const RowFn& fun) const;

    // True when the line holds an even number of '"'.
    static bool CheckVaild(std::string_view line);
    // One logical line, or none at the end of the input.
    static std::optional<std::string> ReadLine(std::istream& reader);

protected:
    void LoadChars(std::string_view chars, char compart, bool bAdd);

private:
    std::string m_workPath;
};

}  // namespace BF
