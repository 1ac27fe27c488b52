#include "app/host/EnumTypeSerialize.h"

#include "app/host/SerializeSupport.h"
#include "app/host/Str2Enum.h"
#include "runtime/TypeErrors.h"

namespace zel {

namespace {
// Both sides enums (or int32), compared by their 32-bit values.
bool SameValue(const rt::Object& x, const rt::Object& y) {
    if (x.IsNull() || y.IsNull()) return x.IsNull() && y.IsNull();
    return detail::EnumToInt(x) == detail::EnumToInt(y);
}
}  // namespace

void EnumTypeSerialize::WriteTo(const rt::Object& value, IStream& stream) {
    stream.WriteVarInt32(detail::EnumToInt(value));
}

void EnumTypeSerialize::MergeFrom(rt::Object& value, IStream& stream) {
    value = detail::IntToEnum(enumType, stream.ReadVarInt32());
}

bool EnumTypeSerialize::IsEquals(const rt::Object& x, const rt::Object& y) { return SameValue(x, y); }

void EnumStringTypeSerialize::WriteTo(const rt::Object& value, IStream& stream) {
    if (!enumType->Enum()) throw rt::InvalidCastException("not an enum type: " + enumType->FullName());
    // The enum's own value names it: through 32 bits, a value with the top
    // bit set of an unsigned enum would turn negative and name nothing.
    const rt::Type* t = value.GetType();
    const int64_t v = t && t->IsEnum() ? rt::EnumToInteger(value) : detail::EnumToInt(value);
    stream.WriteString(enumType->Enum()->ToText(v));
}

void EnumStringTypeSerialize::MergeFrom(rt::Object& value, IStream& stream) {
    rt::Object v = Str2Enum::To(stream.ReadString(), enumType);
    // A failed conversion gives the int 0, which an enum field would refuse:
    // it is the enum's 0.
    value = v.GetType() == enumType ? std::move(v) : detail::IntToEnum(enumType, detail::EnumToInt(v));
}

bool EnumStringTypeSerialize::IsEquals(const rt::Object& x, const rt::Object& y) { return SameValue(x, y); }

}  // namespace zel
