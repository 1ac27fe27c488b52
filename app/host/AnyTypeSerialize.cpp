#include "app/host/AnyTypeSerialize.h"

#include <exception>

#include "app/host/BinarySerializable.h"
#include "app/host/OrrinObjectSerialize.h"
#include "app/host/RLStream.h"
#include "app/host/SerializeSupport.h"
#include "core/log/Log.h"
#include "runtime/TypeErrors.h"

namespace zel {

ITypeSerialize* AnyTypeSerialize::Field::bs() {
    if (!_bs) _bs = BinarySerializable::GetByFieldInfo(info);
    return _bs;
}

AnyTypeSerialize::AnyTypeSerialize(const rt::Type* type, std::vector<const rt::FieldInfo*> fieldInfos)
    : type_(type), fieldInfos_(std::move(fieldInfos)) {
    fields_.reserve(fieldInfos_.size());
    for (const rt::FieldInfo* f : fieldInfos_) fields_.push_back(Field{f, nullptr});
    if (fieldInfos_.size() >= 5) {
        for (size_t i = 0; i < fieldInfos_.size(); ++i)
            if (!NamesByFields.emplace(fieldInfos_[i]->Name(), i).second)
                throw rt::ArgumentException("An item with the same key has already been added. Key: " +
                                            fieldInfos_[i]->Name());
    }
}

const rt::FieldInfo* AnyTypeSerialize::FindFieldInfo(std::string_view name, ITypeSerialize*& codec) {
    codec = nullptr;
    size_t at = fields_.size();
    if (!NamesByFields.empty()) {
        auto it = NamesByFields.find(name);
        if (it != NamesByFields.end()) at = it->second;
    } else {
        for (size_t i = 0; i < fields_.size(); ++i)
            if (fields_[i].info->Name() == name) {
                at = i;
                break;
            }
    }
    if (at == fields_.size()) return nullptr;
    codec = fields_[at].bs();
    return fields_[at].info;
}

void AnyTypeSerialize::WriteTo(const rt::Object& value, IStream& stream) {
    if (value.IsNull()) {
        stream.WriteByte(0);
        return;
    }
    detail::NestingGuard nesting;
    stream.WriteByte(fields_.empty() ? 1 : 2);
    for (Field& f : fields_) {
        ITypeSerialize* codec = f.bs();
        stream.WriteByte(codec->typeFlag());
        stream.WriteFieldName(f.info->Name());
        RLStream length(stream);
        codec->WriteTo(f.info->GetValue(value), stream);
        length.Dispose();
    }
}

void AnyTypeSerialize::MergeFrom(rt::Object& value, IStream& stream) {
    const uint8_t state = stream.ReadByte();
    if (state == 0) {
        value = rt::Object();
        return;
    }
    detail::NestingGuard nesting;
    if (value.IsNull()) value = detail::CreateDefault(type_);
    if (state == 1) return;
    do {
        const uint8_t kind = stream.ReadByte();
        const std::string name = stream.ReadFieldName();
        const int32_t end = RLStream::WindowEnd(stream, RLStream::ReadLength(stream));
        const int32_t saved = stream.WritePos();
        stream.WritePos(end);
        try {
            ITypeSerialize* codec = nullptr;
            const rt::FieldInfo* field = FindFieldInfo(name, codec);
            if (field && codec->typeFlag() == kind) {
                rt::Object current = field->GetValue(value);
                codec->MergeFrom(current, stream);
                if (kind == TypeFlags::orrinObjectType) current = OrrinObjectSerialize::To(current, field->FieldType());
                field->SetValue(value, current);
            }
        } catch (...) {
            Log::Exception(std::current_exception());
        }
        // The next record starts at the end of this one, whether it was
        // read whole, skipped or stopped by an error.
        stream.WritePos(saved);
        stream.ReadPos(end);
    } while (stream.ReadSize() > 0);
}

bool AnyTypeSerialize::IsEquals(const rt::Object& x, const rt::Object& y) {
    if (x.IsNull() || y.IsNull()) return x.IsNull() && y.IsNull();
    detail::NestingGuard nesting;
    for (const rt::FieldInfo* f : fieldInfos_)
        if (!BinarySerializable::IsEquip(f->GetValue(x), f->GetValue(y))) return false;
    return true;
}

}  // namespace zel
