#pragma once
// The string table at the head of several binary table files: a 7-bit count
// and that many length-prefixed UTF-8 strings; tables refer to them by index.
#include <string>
#include <vector>

#include "runtime/Stream.h"

namespace BF {

class StrKeyReader {
public:
    std::vector<std::string> list;
    // A count larger than the bytes left is refused before anything is allocated.
    void Reader(rt::BinaryReader& reader);
    // Raises std::out_of_range for an index outside the table.
    const std::string& operator[](int32_t index) const { return list.at(size_t(index)); }
};

}  // namespace BF
