/*
 * Turns the text of key:value cells into typed, boxed values. SplitConfigPairs cuts a cell into
 * key and value views and hands them to a callback; the dictionary's Fill converts and inserts
 * them there. ConvertConfigText picks the parse by runtime type and raises when the text does not
 * fit. Nothing is shared between calls: Fill logs a failed conversion and goes on, while a
 * duplicate key ends the whole text.
 */
#include "core/tables/ConfigDictionary.h"

#include "runtime/Format.h"
#include "runtime/Utf16.h"

namespace BF::detail {

namespace {

// Boxes the result as exactly T, so the template argument at the call decides the type that a
// later As<> has to ask for.
template <class T, class Parse>
rt::Object Parsed(std::string_view text, Parse parse) {
    T out{};
    if (!parse(text, out)) ThrowBadNumber(text);
    return rt::Object(out);
}

}  // namespace

void ThrowBadNumber(std::string_view) { throw rt::FormatError("Input string was not in a correct format."); }

void ThrowDuplicateKey(std::string_view keyText) {
    throw rt::ArgumentException("An item with the same key has already been added. Key: " + std::string(keyText));
}

rt::Object ConvertConfigText(std::string_view text, const rt::Type* type) {
    // Checked first because the switches and the cast messages below dereference the type.
    if (!type) throw rt::ArgumentException("Value cannot be null. (Parameter 'conversionType')");
    switch (type->Kind()) {
        case rt::TypeKind::Enum: return Str2Enum::To(text, type);
        case rt::TypeKind::String:
        case rt::TypeKind::Object: return rt::Object(std::string(text));
        case rt::TypeKind::Primitive: break;
        default: throw rt::InvalidCastException("Invalid cast from 'System.String' to '" + type->FullName() + "'.");
    }
    switch (type->PrimitiveKind()) {
        case rt::Prim::Bool: {
            bool b = false;
            if (!rt::TryParseBool(text, b)) throw rt::FormatError("String '" + std::string(text) + "' was not recognized as a valid Boolean.");
            return rt::Object(b);
        }
        case rt::Prim::Char: {
            // The length counts UTF-16 units, so the empty text (0 units) and a character stored
            // as a surrogate pair (2 units) are both refused.
            const std::u16string u = rt::Utf8ToUtf16(text);
            if (u.size() != 1) throw rt::FormatError("String must be exactly one character long.");
            return rt::Object(u[0]);
        }
        case rt::Prim::SByte: return Parsed<int8_t>(text, rt::TryParseSByte);
        case rt::Prim::Byte: return Parsed<uint8_t>(text, rt::TryParseByte);
        case rt::Prim::Int16: return Parsed<int16_t>(text, rt::TryParseInt16);
        case rt::Prim::UInt16: return Parsed<uint16_t>(text, rt::TryParseUInt16);
        case rt::Prim::Int32: return Parsed<int32_t>(text, rt::TryParseInt32);
        case rt::Prim::UInt32: return Parsed<uint32_t>(text, rt::TryParseUInt32);
        case rt::Prim::Int64: return Parsed<int64_t>(text, rt::TryParseInt64);
        case rt::Prim::UInt64: return Parsed<uint64_t>(text, rt::TryParseUInt64);
        case rt::Prim::Single: return Parsed<float>(text, rt::TryParseSingle);
        case rt::Prim::Double: return Parsed<double>(text, rt::TryParseDouble);
        default: break;
    }
    throw rt::InvalidCastException("Invalid cast from 'System.String' to '" + type->FullName() + "'.");
}

void SplitConfigPairs(std::string_view content,
                      const std::function<void(std::string_view key, std::string_view value)>& onPair) {
    std::string text;
    text.reserve(content.size());
    // {"a":1,"b":2} becomes a:1,b:2 here. With the quotes gone, a comma or colon splits wherever
    // it stands.
    for (char c : content)
        if (c != '{' && c != '"' && c != '}') text += c;
    const std::string_view all(text);
    size_t start = 0;
    while (start <= all.size()) {
        size_t end = all.find(',', start);
        // The last piece runs to the end of the text; start then becomes size() + 1, which ends
        // the loop.
        if (end == std::string_view::npos) end = all.size();
        const std::string_view piece = all.substr(start, end - start);
        start = end + 1;
        if (piece.empty()) continue;
        // The first two non-empty parts between ':'; later parts are ignored.
        std::string_view parts[2];
        int found = 0;
        size_t at = 0;
        while (found < 2 && at <= piece.size()) {
            size_t stop = piece.find(':', at);
            if (stop == std::string_view::npos) stop = piece.size();
            // "a::5:7" gives a and 5: the empty part between the colons is not counted, and the
            // loop stops before 7.
            if (stop > at) parts[found++] = piece.substr(at, stop - at);
            at = stop + 1;
        }
        // Both views point into the local `text`, so the callback must copy whatever it keeps.
        if (found == 2) onPair(parts[0], parts[1]);
    }
}

}  // namespace BF::detail
