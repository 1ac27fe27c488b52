#include "app/host/ConstString.h"

#include "core/log/Log.h"
#include "runtime/Format.h"
#include "runtime/TypeErrors.h"

namespace zel {

namespace {
std::vector<std::string>& FieldNames() {
    static std::vector<std::string> names;
    return names;
}
}  // namespace

bool ConstString::Init(rt::Stream& stream) {
    try {
        rt::BinaryReader reader(stream);
        const int16_t count = reader.ReadInt16();
        if (count < 0) throw rt::FormatError("FieldNames.bytes: negative count " + std::to_string(count));
        // Each name takes at least its count byte.
        if (stream.CanSeek() && stream.Length() - stream.Position() < count) throw rt::EndOfStreamException();
        std::vector<std::string> names;
        names.reserve(size_t(count));
        for (int i = 0; i < count; ++i) names.push_back(reader.ReadString());
        FieldNames() = std::move(names);
        return true;
    } catch (const std::exception& e) {
        Log::Error("FieldNames.bytes: {0}", e.what());
        return false;
    }
}

void ConstString::Set(std::vector<std::string> fieldNames) { FieldNames() = std::move(fieldNames); }

const std::string& ConstString::GetName(int32_t id) {
    auto& names = FieldNames();
    if (id < 0 || size_t(id) >= names.size()) {
        Log::Error("序列化，字段索引:{0}查找对应字段名失败!", id);
        throw rt::IndexOutOfRangeException("Index was outside the bounds of the array.");
    }
    return names[size_t(id)];
}

size_t ConstString::Count() noexcept { return FieldNames().size(); }

}  // namespace zel
