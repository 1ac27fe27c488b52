#pragma once
// The binary configuration file "AllConfig.bytes" and the cell readers its
// table readers use.
//
// [SECTION] ReadOnlyList: the list cells' result type.
// [SECTION] ConfigUtility: locating and loading the file, sheet offsets,
//           int and float lists, vectors as text, formula cells (a hook).
// [SECTION] ConfigString: the string pool.
// [SECTION] ConfigHelper: lists, dictionaries and nullable cells over any
//           item reader.
//
// The file is a flag byte (0 plain, 1 gzip, others decoded by the
// `ToStream` hook) and a payload that the hot code's table reader reads
// through an rt::BinaryReader. Counts read from the payload never reserve
// more elements than the bytes left can hold; over an inflating stream (no
// known length) a list grows as its elements arrive.
//
// Everything runs on the main thread; the statics take no lock.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/containers/ArrayEmpty.h"
#include "core/log/Log.h"
#include "core/tables/ConfigDictionary.h"
#include "core/tables/TypeNames.h"
#include "engine/math/Vector.h"
#include "runtime/Format.h"
#include "runtime/Object.h"
#include "runtime/Stream.h"

namespace BF {

// ---------------------------------------------------------------------------
// [SECTION] ReadOnlyList

// A list cell: shared and read-only, so table rows copy it cheaply. An empty
// list is the one shared empty array of its type (ArrayEmpty<T>::Get()).
template <class T>
using ReadOnlyList = std::shared_ptr<const std::vector<T>>;

template <class T>
ReadOnlyList<T> EmptyReadOnlyList() {
    // Aliases the shared array without owning it.
    return ReadOnlyList<T>(std::shared_ptr<const void>(), &ArrayEmpty<T>::Get());
}

namespace detail {
// Bytes from the reader's position to the end, or -1 when the stream
// cannot tell (an inflating stream).
int64_t BytesLeft(rt::BinaryReader& reader);
// Elements to reserve for `count` items of at least `minBytes` bytes each.
// Raises rt::EndOfStreamException when the bytes left cannot hold them.
// `minBytes` 0 (items of unknown size) or an unknown length: at most 4096,
// and the container grows as items arrive.
size_t ReserveFor(rt::BinaryReader& reader, uint64_t count, uint32_t minBytes);
uint32_t ReadCount(rt::BinaryReader& reader);
}  // namespace detail

// ---------------------------------------------------------------------------
// [SECTION] ConfigUtility

class ConfigUtility {
public:
    using Reader = std::function<void(rt::BinaryReader& reader)>;
    using Callback = std::function<void()>;
    // Decodes the payload for a flag other than 0 and 1.
    using StreamDecoder = std::function<rt::Ref<rt::Stream>(int flag, rt::Ref<rt::Stream> stream)>;
    // Reads a formula or key:value-formula cell from its text; installed by
    // the formula engine.
    using TextCellReader = std::function<rt::Object(const std::string& text)>;

    static constexpr const char* kFileName = "AllConfig.bytes";

    static inline std::string packType;
    static inline bool isReview = false;
    static inline Callback OnLoadAllEnd;
    static inline Callback OnLoadAllEndEnd;
    static inline StreamDecoder ToStream;
    static inline std::vector<std::string> listStrTemp;
    // Formula cells (one text, parsed by the formula engine) and key:value
    // formula cells ({"name":formula,...}). Empty: the cell's text is read,
    // an error logged and null given.
    static inline TextCellReader formulaReader;
    static inline TextCellReader paramFormulaReader;

    // Loads the file and calls `onReader` once with a reader at the payload;
    // then closes the stream and runs the one-shot completion callbacks.
    // A missing, empty or undecodable file is logged; nothing else runs.
    static void Init(const Reader& onReader);
    // The file's stream: the built-in one in review mode when present, else
    // the data file; null when there is none.
    static rt::Ref<rt::Stream> GetConfigBytes();

    static void MoveSheetOffset(rt::BinaryReader& reader);
    static ReadOnlyList<int32_t> ReadInts(rt::BinaryReader& reader);
    static ReadOnlyList<float> ReadFloats(rt::BinaryReader& reader);
    // "x_y" / "x_y_z", each part a float by the runtime's rules; the empty
    // text gives zero. Too few parts raise std::out_of_range, a malformed
    // part rt::FormatError.
    static engine::Vector2 ReadVector2(rt::BinaryReader& reader);
    static engine::Vector3 ReadVector3(rt::BinaryReader& reader);
    // '1'-'9' give 1-9, anything else 0.
    static int ToInt(char c) noexcept { return c >= '1' && c <= '9' ? c - '0' : 0; }

    static rt::Object ReadFormula(rt::BinaryReader& reader);
    static rt::Object ReadParamFormula(rt::BinaryReader& reader);
};

// ---------------------------------------------------------------------------
// [SECTION] ConfigString

class ConfigString {
public:
    // The pool, present between InitBinary and EndBinary.
    static inline std::shared_ptr<std::vector<std::string>> Texts;

    static void InitBinary(rt::BinaryReader& reader);
    // Raises rt::IndexOutOfRangeException for an index outside the pool and
    // rt::NullReferenceException without one.
    static std::string ReadIndexString(rt::BinaryReader& reader);
    static ReadOnlyList<std::string> ReadIndexStrings(rt::BinaryReader& reader);
    static void EndBinary() { Texts.reset(); }
};

// ---------------------------------------------------------------------------
// [SECTION] ConfigHelper

class ConfigHelper {
public:
    static inline bool isDefaultLang = true;

    template <class K, class V>
    struct EmptyDictionary {
        static const ConfigDictionary<K, V>& Empty() {
            static const ConfigDictionary<K, V> empty;
            return empty;
        }
    };

    // A count, then that many items. An item that fails logs
    // "type:{0} Read Error!" with the item type's name and ends the list:
    // the error goes on to the table reader (items carry no length, so the
    // cells after a failed one cannot be found).
    template <class T, class ItemReader>
    static ReadOnlyList<T> ReadAnyType(rt::BinaryReader& reader, ItemReader&& itemReader) {
        const uint32_t count = detail::ReadCount(reader);
        if (count == 0) return EmptyReadOnlyList<T>();
        auto list = std::make_shared<std::vector<T>>();
        list->reserve(detail::ReserveFor(reader, count, 0));
        for (uint32_t i = 0; i < count; ++i) {
            try {
                list->push_back(itemReader(reader));
            } catch (...) {
                Log::Error("type:{0} Read Error!", detail::ShortTypeName<T>());
                throw;
            }
        }
        return list;
    }

    // A count, then key and value pairs. A repeated key is logged (the
    // error, then the dictionary type's full name) and skipped.
    template <class K, class V, class KeyReader, class ValueReader>
    static std::shared_ptr<const ConfigDictionary<K, V>> ReaderDictionary(rt::BinaryReader& reader, KeyReader&& keyReader,
                                                                          ValueReader&& valueReader) {
        const uint32_t count = detail::ReadCount(reader);
        if (count == 0)
            return std::shared_ptr<const ConfigDictionary<K, V>>(std::shared_ptr<const void>(),
                                                                 &EmptyDictionary<K, V>::Empty());
        auto dict = std::make_shared<ConfigDictionary<K, V>>();
        dict->reserve(detail::ReserveFor(reader, count, 0));
        for (uint32_t i = 0; i < count; ++i) {
            K key = keyReader(reader);
            V value = valueReader(reader);
            // try_emplace leaves the key as it was when it is already present.
            if (!dict->try_emplace(std::move(key), std::move(value)).second) {
                std::string text = "An item with the same key has already been added.";
                if constexpr (std::is_constructible_v<rt::FormatArg, const K&>) text += rt::Format(" Key: {0}", key);
                Log::Exception(rt::ArgumentException(text));
                Log::Error(detail::DictionaryTypeName<K, V, ConfigDictionary<K, V>>());
            }
        }
        return dict;
    }

    // A bool, then the item when it is true.
    template <class T, class ItemReader>
    static std::optional<T> ReadNull(rt::BinaryReader& reader, ItemReader&& itemReader) {
        if (!reader.ReadBoolean()) return std::nullopt;
        return std::optional<T>(itemReader(reader));
    }
};

}  // namespace BF
