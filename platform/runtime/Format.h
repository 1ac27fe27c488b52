#pragma once
// Composite formatting with "{index[,alignment][:format]}" placeholders, and the
// text forms of numbers the framework writes ("G7" floats, X2, F2, N2, "0.00").
// Braces are doubled to stand for themselves ("{{", "}}"); alignment pads with
// spaces to the right (positive) or left (negative) in UTF-16 code units.
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>

namespace rt {

// Raised for a malformed format string or a placeholder index past the arguments.
class FormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Types outside the runtime become formattable by specialising Formatter<T>
// with: static void Append(std::string& out, const T& value, std::string_view spec);
template <class T, class = void>
struct Formatter;

template <class T, class = void>
struct HasFormatter : std::false_type {};
template <class T>
struct HasFormatter<T, std::void_t<decltype(Formatter<T>::Append)>> : std::true_type {};

// One argument of a composite format, viewed without copying. It refers to the
// caller's value and is valid only during the call it is passed to.
class FormatArg {
public:
    enum class Kind : uint8_t { Null, Bool, Int, UInt, Float, Double, Char, String, Custom };

    FormatArg() noexcept : kind_(Kind::Null) {}
    FormatArg(std::nullptr_t) noexcept : kind_(Kind::Null) {}
    FormatArg(bool v) noexcept : kind_(Kind::Bool) { u_.b = v; }
    FormatArg(char v) noexcept : kind_(Kind::Char) { u_.c = v; }
    FormatArg(float v) noexcept : kind_(Kind::Float) { u_.f = v; }
    FormatArg(double v) noexcept : kind_(Kind::Double) { u_.d = v; }
    template <class T>
        requires(std::is_integral_v<T> && std::is_signed_v<T> && !std::is_same_v<T, char> &&
                 !std::is_same_v<T, bool>)
    FormatArg(T v) noexcept : kind_(Kind::Int), size_(sizeof(T)) { u_.i = v; }
    template <class T>
        requires(std::is_integral_v<T> && std::is_unsigned_v<T> && !std::is_same_v<T, bool>)
    FormatArg(T v) noexcept : kind_(Kind::UInt), size_(sizeof(T)) { u_.u = v; }
    FormatArg(const char* s) noexcept : kind_(s ? Kind::String : Kind::Null) { u_.s = {s ? s : "", 0}; if (s) u_.s.n = std::char_traits<char>::length(s); }
    FormatArg(char* s) noexcept : FormatArg(static_cast<const char*>(s)) {}
    // Other pointers would silently print as a bool; format what they point at.
    template <class T>
        requires(!std::is_same_v<std::remove_cv_t<T>, char>)
    FormatArg(T*) = delete;
    FormatArg(std::string_view s) noexcept : kind_(Kind::String) { u_.s = {s.data(), s.size()}; }
    FormatArg(const std::string& s) noexcept : kind_(Kind::String) { u_.s = {s.data(), s.size()}; }
    template <class T>
        requires(HasFormatter<T>::value)
    FormatArg(const T& v) noexcept : kind_(Kind::Custom) {
        u_.custom.p = &v;
        u_.custom.fn = [](std::string& out, const void* p, std::string_view spec) {
            Formatter<T>::Append(out, *static_cast<const T*>(p), spec);
        };
    }
    // Enumerations without a formatter print as their number.
    template <class T>
        requires(std::is_enum_v<T> && !HasFormatter<T>::value)
    FormatArg(T v) noexcept : FormatArg(static_cast<std::underlying_type_t<T>>(v)) {}

    Kind kind() const noexcept { return kind_; }
    bool AsBool() const noexcept { return u_.b; }
    int64_t AsInt() const noexcept { return u_.i; }
    uint64_t AsUInt() const noexcept { return u_.u; }
    // Byte width of the integer type the argument came from (1, 2, 4 or 8):
    // hexadecimal text shows a negative value in the two's complement of it.
    int IntSize() const noexcept { return size_; }
    float AsFloat() const noexcept { return u_.f; }
    double AsDouble() const noexcept { return u_.d; }
    char AsChar() const noexcept { return u_.c; }
    std::string_view AsString() const noexcept { return {u_.s.p, u_.s.n}; }

    // Appends the argument's text for the given format ("" for the default form).
    void AppendTo(std::string& out, std::string_view spec) const;
    std::string ToString(std::string_view spec = {}) const;

private:
    using CustomFn = void (*)(std::string&, const void*, std::string_view);
    Kind kind_;
    uint8_t size_ = 8;
    union U {
        bool b;
        char c;
        float f;
        double d;
        int64_t i;
        uint64_t u;
        struct { const char* p; size_t n; } s;
        struct { const void* p; CustomFn fn; } custom;
        U() : i(0) {}
    } u_;
};

using FormatArgs = std::span<const FormatArg>;

// Composes `format` with `args`. Throws FormatError when the format is malformed
// or names an argument that is not there.
std::string FormatArray(std::string_view format, FormatArgs args);
void AppendFormat(std::string& out, std::string_view format, FormatArgs args);

template <class... A>
std::string Format(std::string_view format, const A&... a) {
    const FormatArg args[sizeof...(A) + 1] = {FormatArg(a)...};
    return FormatArray(format, FormatArgs(args, sizeof...(A)));
}

// The text of numbers, by default ("") and for a format string: standard
// formats with an optional precision (D, X, F, N, G, E, P, R) or custom ones
// ("0.00", "#,##0", "0.#;(0.#);zero"). A float is first reduced to 7
// significant digits, a double to 15, and the format rounds those decimal
// digits half away from zero. Throws FormatError for an unknown format letter.
std::string ToString(float v);   // "G7": up to 7 significant digits
std::string ToString(double v);  // up to 15 significant digits
std::string ToString(int64_t v);
std::string ToString(float v, std::string_view format);
std::string ToString(double v, std::string_view format);
template <class T>
    requires(std::is_integral_v<T> && !std::is_same_v<T, bool> && !std::is_same_v<T, char>)
std::string ToString(T v, std::string_view format = {}) {
    return FormatArg(v).ToString(format);
}

// Width of `text` in UTF-16 code units, the unit alignment pads to.
size_t TextWidth(std::string_view text);

}  // namespace rt
