#pragma once
// A text cell of the configuration tables: the number of a text in the
// current language's string file (StringIndex), read when it is shown.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/lang/StringIndex.h"
#include "core/tables/ConfigUtility.h"
#include "runtime/Format.h"
#include "runtime/Stream.h"

namespace BF {

class LangText;

struct Multilingual {
    int32_t index = 0;

    Multilingual() = default;
    explicit Multilingual(int32_t i) : index(i) {}

    // The cell's text from the loaded string file; raises
    // rt::IndexOutOfRangeException when the file has no such text (or no
    // file was loaded).
    std::string text() const;
    std::string ToString() const { return text(); }

    // A cell whose index is one tolerant varint.
    static Multilingual ReaderBinary(rt::BinaryReader& reader);
    // A list cell: a count, then that many cells (ConfigHelper::ReadAnyType).
    static ReadOnlyList<Multilingual> ReaderBinarys(rt::BinaryReader& reader);
    void GetLang(LangText& sets, std::string_view desc) const;

    // The process-wide string file, or null before the first load.
    static StringIndex* sStringIndex();
    // Makes the string file when there is none and reads `stream` into it.
    static void ReadAll(rt::Ref<rt::Stream> stream, std::string file = {});
    // The data file "Data/" + file, or null with "{file} 查找失败!" logged
    // (after the error, when the file is there but cannot be opened).
    static rt::Ref<rt::Stream> ReadStream(const std::string& file);
    // Loads a string file: an empty name is the current language's
    // "Language/{index}/Language.bytes". A missing or damaged file is logged
    // and the file in use stays.
    static void InitBinary(std::string_view file = {});
    // Closes the string file and forgets it (tests and shutdown).
    static void ReleaseAll();
};

// Feeds the texts of cells to a translation collector.
struct GetLangHelper {
    static void UnionWith(LangText& lt, const std::vector<Multilingual>& texts, std::string_view desc);
};

}  // namespace BF

template <>
struct rt::Formatter<BF::Multilingual> {
    static void Append(std::string& out, const BF::Multilingual& value, std::string_view) { out += value.text(); }
};
