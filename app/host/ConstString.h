#pragma once
// zel::ConstString: the process-wide field-name table, read from the resource
// file "FieldNames.bytes" (an int16 count, then that many strings, each a
// varint byte count and UTF-8). A name's id is its position. The system only
// reads ids; it writes field names as strings.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/Stream.h"

namespace zel {

class ConstString {
public:
    // Reads the table from the stream (not closed here) and replaces the
    // current one. A truncated table or a negative count is logged and
    // leaves the current table as it was; the result says whether it was read.
    static bool Init(rt::Stream& stream);
    static void Set(std::vector<std::string> fieldNames);
    // The name of an id; an id outside the table logs
    // "序列化，字段索引:{0}查找对应字段名失败!" and raises.
    static const std::string& GetName(int32_t id);
    // Always false with index 0: field names are never written as ids.
    static bool TryGetIndex(std::string_view name, int32_t& index) noexcept {
        (void)name;
        index = 0;
        return false;
    }
    static size_t Count() noexcept;
};

}  // namespace zel
