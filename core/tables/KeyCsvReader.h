#pragma once
// A text table with a key row: column numbers by the key texts of one row.
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/tables/CsvReader.h"

namespace BF {

class KeyCsvReader : public CsvReader {
public:
    KeyCsvReader() = default;
    explicit KeyCsvReader(std::string workPath) : CsvReader(std::move(workPath)) {}

    std::unordered_map<std::string, int> KeyToIndexList;

    void OnClear() override { KeyToIndexList.clear(); }
    // Column number of `key`; -1 after logging "file:{0} key:{1} not fild!".
    virtual int GetIndex(std::string_view key) const;
    // Column number of `key` or -1, silently.
    virtual int TryIndex(std::string_view key) const;
    // Maps the non-empty texts of row `index` to their columns; a text seen
    // before keeps its first column and logs "Key:{0} Repeat!". Nothing for
    // an empty table; an index outside it raises std::out_of_range.
    virtual void generateKey(int index);
};

}  // namespace BF
