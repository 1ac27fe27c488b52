#pragma once
// zel::Serialize<T>: the codec of a base value (numbers, bool, char, string,
// date-time, integer vectors): a writer and a reader of the stream.
#include <cmath>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

#include "app/host/ITypeSerialize.h"
#include "runtime/Object.h"

namespace zel {

template <class T>
class Serialize final : public ITypeSerialize {
public:
    using Writer = void (*)(const T&, IStream&);
    using Reader = T (*)(IStream&);
    // The text functions are part of the registration's signature only.
    Serialize(uint8_t typeFlag, Writer writeTo, Reader mergeFrom, std::string (*)(const T&) = nullptr,
              T (*)(std::string_view) = nullptr)
        : typeFlag_(typeFlag), writeTo(writeTo), mergeFrom(mergeFrom) {}

    uint8_t typeFlag() const override { return typeFlag_; }
    void WriteTo(const rt::Object& value, IStream& stream) override {
        if constexpr (std::is_same_v<T, std::string>) {
            // Null text is written as the empty one.
            static const std::string empty;
            writeTo(value.kind() == rt::ObjectKind::Null ? empty : value.StringRef(), stream);
        } else {
            writeTo(value.As<T>(), stream);
        }
    }
    void MergeFrom(rt::Object& value, IStream& stream) override { value = rt::Object(mergeFrom(stream)); }
    bool IsEquals(const rt::Object& x, const rt::Object& y) override {
        if (!x.Is<T>() || !y.Is<T>()) return false;
        if constexpr (std::is_floating_point_v<T>) {
            const T a = x.As<T>(), b = y.As<T>();
            return a == b || (std::isnan(a) && std::isnan(b));
        } else if constexpr (std::is_same_v<T, std::string>) {
            return x.StringRef() == y.StringRef();
        } else {
            return x.As<T>() == y.As<T>();
        }
    }

private:
    uint8_t typeFlag_;
    Writer writeTo;
    Reader mergeFrom;
};

}  // namespace zel
