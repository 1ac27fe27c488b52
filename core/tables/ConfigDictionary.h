#pragma once
// Key:value texts of configuration cells, {"key":value,"key":value}, read
// into a dictionary whose keys and values are converted from their text.
//
// Conversion by type: an enum by its member name (Str2Enum::To, which logs a
// failure itself and gives the value 0), text as it is, numbers and bool by
// the runtime's parse rules (rt::TryParse*) by the type's primitive kind, a
// char from a one-character text. A conversion that fails raises; Init logs
// it as the part, "转", the type's short name and "失败" ("x转Int32失败") and
// skips the pair.
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "core/log/Log.h"
#include "core/tables/TypeNames.h"
#include "core/util/Str2Enum.h"
#include "runtime/Number.h"
#include "runtime/Object.h"
#include "runtime/Type.h"
#include "runtime/TypeErrors.h"

namespace BF {

namespace detail {
// The text as a value of `type` (see above); raises rt::FormatError,
// rt::OverflowException or rt::InvalidCastException when it is not one.
rt::Object ConvertConfigText(std::string_view text, const rt::Type* type);
// rt::FormatError "Input string was not in a correct format.".
[[noreturn]] void ThrowBadNumber(std::string_view text);

// The text as a T, without boxing for numbers, bool and text.
template <class T>
T ConvertConfigTextAs(std::string_view text) {
    using U = std::remove_cvref_t<T>;
    if constexpr (std::is_same_v<U, std::string>) {
        return std::string(text);
    } else if constexpr (std::is_same_v<U, rt::Object>) {
        return rt::Object(std::string(text));
    } else if constexpr (std::is_enum_v<U>) {
        return Str2Enum::To(text, RuntimeTypeOrNull<U>()).template As<U>();
    } else if constexpr (std::is_same_v<U, bool> || std::is_same_v<U, float> || std::is_same_v<U, double> ||
                         std::is_same_v<U, int32_t> || std::is_same_v<U, int64_t> || std::is_same_v<U, uint32_t> ||
                         std::is_same_v<U, uint64_t>) {
        U out{};
        bool ok = false;
        if constexpr (std::is_same_v<U, bool>) ok = rt::TryParseBool(text, out);
        else if constexpr (std::is_same_v<U, float>) ok = rt::TryParseSingle(text, out);
        else if constexpr (std::is_same_v<U, double>) ok = rt::TryParseDouble(text, out);
        else if constexpr (std::is_same_v<U, int32_t>) ok = rt::TryParseInt32(text, out);
        else if constexpr (std::is_same_v<U, int64_t>) ok = rt::TryParseInt64(text, out);
        else if constexpr (std::is_same_v<U, uint32_t>) ok = rt::TryParseUInt32(text, out);
        else ok = rt::TryParseUInt64(text, out);
        if (!ok) ThrowBadNumber(text);
        return out;
    } else {
        return ConvertConfigText(text, RuntimeTypeOrNull<U>()).template As<U>();
    }
}

// The pieces of a key:value text: braces and quotes removed, split at ','
// then at ':' (empty pieces dropped), pieces of fewer than two parts skipped.
void SplitConfigPairs(std::string_view content,
                      const std::function<void(std::string_view key, std::string_view value)>& onPair);

[[noreturn]] void ThrowDuplicateKey(std::string_view keyText);
template <class K>
struct ConfigHash : std::hash<K> {};
template <>
struct ConfigHash<rt::Object> {
    size_t operator()(const rt::Object& o) const { return o.Hash(); }
};
}  // namespace detail

template <class K, class V>
class ConfigDictionary : public std::unordered_map<K, V, detail::ConfigHash<K>> {
public:
    using KeyConverter = std::function<K(std::string_view)>;
    using ValueConverter = std::function<V(std::string_view)>;

    // Keys and values converted by their C++ types.
    static ConfigDictionary Init(std::string_view content) {
        ConfigDictionary d;
        d.Fill(content, &detail::ConvertConfigTextAs<K>, &detail::ConvertConfigTextAs<V>, &detail::ShortTypeName<K>,
               &detail::ShortTypeName<V>);
        return d;
    }

    // Keys and values converted to the registry types given, then taken as K
    // and V (rt::Object keeps them boxed).
    static ConfigDictionary Init(std::string_view content, const rt::Type* keyType, const rt::Type* valueType) {
        ConfigDictionary d;
        auto key = [keyType](std::string_view s) { return detail::ConvertConfigText(s, keyType).template As<K>(); };
        auto value = [valueType](std::string_view s) {
            return detail::ConvertConfigText(s, valueType).template As<V>();
        };
        d.Fill(content, key, value, [keyType] { return keyType ? keyType->Name() : std::string("null"); },
               [valueType] { return valueType ? valueType->Name() : std::string("null"); });
        return d;
    }

    // Adds the pairs of `content` converted by the given converters. A key
    // already present raises rt::ArgumentException; the pairs before it stay.
    void Init(std::string_view content, const KeyConverter& key, const ValueConverter& value) {
        Fill(content, key, value, &detail::ShortTypeName<K>, &detail::ShortTypeName<V>);
    }

private:
    // The type names are made only for a failure line.
    template <class KC, class VC, class KN, class VN>
    void Fill(std::string_view content, const KC& key, const VC& value, const KN& keyName, const VN& valueName) {
        detail::SplitConfigPairs(content, [&](std::string_view k, std::string_view v) {
            K kv{};
            try {
                kv = key(k);
            } catch (...) {
                Log::Error(std::string(k) + "转" + keyName() + "失败");
                return;
            }
            V vv{};
            try {
                vv = value(v);
            } catch (...) {
                Log::Error(std::string(v) + "转" + valueName() + "失败");
                return;
            }
            if (!this->emplace(std::move(kv), std::move(vv)).second) detail::ThrowDuplicateKey(k);
        });
    }
};

}  // namespace BF
