// Feeds arbitrary text to the table-cell readers: line splitting, number
// lists, hex colours, colour and vector lists and type names. They may reject
// a cell (an error to the caller) but never read outside the text, and the
// split fields always join back to the line.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/util/Util.h"
#include "core/util/UtilityParse.h"
#include "core/util/UtilityText.h"
#include "runtime/Format.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const int offset = static_cast<int8_t>(data[0]);
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);

    std::vector<std::string> fields;
    if (Util::Split(text, fields, ',') == text.empty()) std::abort();
    if (text.find('\\') == std::string_view::npos) {
        std::string joined = Util::Write({fields}, ',');
        joined.pop_back();  // the row's line feed
        if (text.ends_with(',')) joined += ',';
        if (joined != text) std::abort();
    }
    const size_t pieces = text.empty() ? 0 : 1 + static_cast<size_t>(std::count(text.begin(), text.end(), ','));
    if (Util::IntsParse(text, ',').size() != pieces) std::abort();
    Util::FloatsParse(text, ',');
    Util::BoolsParse(text, ',');

    const engine::Color c = Utility::ParseColor(text, offset);
    for (float ch : {c.r, c.g, c.b, c.a})
        if (!(ch >= 0 && ch <= 1.0001f)) std::abort();
    Utility::ParseColor24(text, offset);
    Utility::ParseColor32(text, offset);
    try {
        Utility::ToColor(text);
    } catch (const rt::FormatError&) {
    } catch (const std::out_of_range&) {
    }
    try {
        Utility::ToVector2(text);
    } catch (const rt::FormatError&) {
    } catch (const std::out_of_range&) {
    }

    Utility::SplitURL(text);
    Utility::GetTypeName(fields.empty() ? std::string_view{} : std::string_view(fields[0]), text, text);
    Utility::GetTypeName({}, text, text);
    return 0;
}
