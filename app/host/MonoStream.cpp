/*
 * Carries engine objects beside a byte stream: writing turns an object into its position in the
 * shared list, and reading turns the number back into the object. The bytes therefore make sense
 * only with the list they were written against.
 */
#include "app/host/MonoStream.h"

#include "app/host/ConstString.h"
#include "engine/objects/Object.h"
#include "runtime/TypeErrors.h"

namespace zel {

MonoStream::MonoStream(int32_t size, rt::Ref<rt::List> objs) : WRIStream(size), objs_(std::move(objs)) {}
MonoStream::MonoStream(std::vector<uint8_t> bytes, rt::Ref<rt::List> objs)
    : WRIStream(std::move(bytes)), objs_(std::move(objs)) {}

rt::Ref<rt::List> MonoStream::NewObjectList() { return rt::List::New(rt::TypeOf<engine::Object>()); }

void MonoStream::WriteFieldName(std::string_view name) {
    // The -1 tells ReadFieldName that a string follows; any other number is taken as an id for
    // ConstString.
    WRStream::WriteShort(-1);
    WRStream::WriteString(name);
}

std::string MonoStream::ReadFieldName() {
    const int16_t id = WRStream::ReadShort();
    if (id == -1) return WRStream::ReadString();
    return ConstString::GetName(id);
}

int32_t MonoStream::Add(const rt::Object& o) {
    if (o.IsNull()) return 0;
    if (!objs_) throw rt::NullReferenceException("MonoStream has no object list");
    const size_t n = objs_->Count();
    // An object already listed keeps its number: with [a, b], b gives 2, while a new c is appended
    // and gives 3.
    for (size_t i = 0; i < n; ++i)
        if (objs_->Get(i) == o) return int32_t(i + 1);
    objs_->Add(o);
    return int32_t(objs_->Count());
}

void MonoStream::WriteOrrinObject(const rt::Object& obj) { WRStream::WriteVarInt32(Add(obj)); }

rt::Object MonoStream::ReadOrrinObject() {
    const int32_t n = WRStream::ReadVarInt32();
    if (n == 0) return {};
    // The sign is tested before the cast, which would turn a negative number into a huge one.
    if (n < 0 || !objs_ || size_t(n) > objs_->Count())
        throw rt::IndexOutOfRangeException("Specified argument was out of the range of valid values. (Parameter 'index')");
    return objs_->Get(size_t(n - 1));
}

}  // namespace zel
