/*
 * Resolves key texts to column numbers through KeyToIndexList, which generateKey fills from one
 * row, so rows must be loaded first.
 */
#include "core/tables/KeyCsvReader.h"

#include <stdexcept>

#include "core/log/Log.h"

namespace BF {

int KeyCsvReader::TryIndex(std::string_view key) const {
    const auto it = KeyToIndexList.find(std::string(key));
    return it == KeyToIndexList.end() ? -1 : it->second;
}

int KeyCsvReader::GetIndex(std::string_view key) const {
    const int index = TryIndex(key);
    if (index < 0) Log::Error("file:{0} key:{1} not fild!", filename, key);
    return index;
}

void KeyCsvReader::generateKey(int index) {
    if (m_dataList.empty()) return;
    const Row& row = getList(index);
    for (size_t x = 0; x < row.size(); ++x) {
        const std::string& text = row[x];
        if (text.empty()) continue;
        // emplace leaves an existing entry alone: in the row id, hp, id the key id stays at 0.
        if (!KeyToIndexList.emplace(text, int(x)).second) Log::Error("Key:{0} Repeat!", text);
    }
}

}  // namespace BF
