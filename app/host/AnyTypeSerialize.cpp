#include "app/host/AnyTypeSerialize.h"

#include <exception>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <typeinfo>

#include "app/host/BinarySerializable.h"
#include "app/host/MonoStream.h"
#include "app/host/OrrinObjectSerialize.h"
#include "app/host/RLStream.h"
#include "app/host/SerializeSupport.h"
#include "core/log/Log.h"
#include "runtime/Stream.h"
#include "runtime/TypeErrors.h"

namespace zel {

ITypeSerialize* AnyTypeSerialize::Field::bs() {
    if (!_bs) _bs = BinarySerializable::GetByFieldInfo(info);
    return _bs;
}

AnyTypeSerialize::AnyTypeSerialize(const rt::Type* type, std::vector<const rt::FieldInfo*> fieldInfos)
    : type_(type), fieldInfos_(std::move(fieldInfos)) {
    fields_.reserve(fieldInfos_.size());
    for (const rt::FieldInfo* f : fieldInfos_) {
        Field field;
        field.info = f;
        fields_.push_back(std::move(field));
    }
    if (fieldInfos_.size() >= 5) {
        for (size_t i = 0; i < fieldInfos_.size(); ++i)
            if (!NamesByFields.emplace(fieldInfos_[i]->Name(), i).second)
                throw rt::ArgumentException("An item with the same key has already been added. Key: " +
                                            fieldInfos_[i]->Name());
    }
}

ITypeSerialize* AnyTypeSerialize::Codec(Field& f) {
    ITypeSerialize* codec = f.bs();
    if (f.direct == detail::Direct::Unknown) {
        f.flag = codec->typeFlag();
        f.direct = detail::DirectOf(f.info->FieldType(), codec);
        // A nullable text is not a std::string: it takes the codec's path.
        if (f.direct == detail::Direct::String && f.info->StorageType() == typeid(std::optional<std::string>))
            f.direct = detail::Direct::None;
    }
    return codec;
}

AnyTypeSerialize::Field* AnyTypeSerialize::FindField(std::string_view name, size_t& next) {
    size_t at = fields_.size();
    if (!NamesByFields.empty()) {
        // Names are unique here, so the field after the previous one is the
        // field of its name when the name matches.
        if (next < fields_.size() && fields_[next].info->Name() == name) {
            at = next;
        } else {
            auto it = NamesByFields.find(name);
            if (it != NamesByFields.end()) at = it->second;
        }
    } else {
        for (size_t i = 0; i < fields_.size(); ++i)
            if (fields_[i].info->Name() == name) {
                at = i;
                break;
            }
    }
    if (at == fields_.size()) return nullptr;
    next = at + 1;
    return &fields_[at];
}

const rt::FieldInfo* AnyTypeSerialize::FindFieldInfo(std::string_view name, ITypeSerialize*& codec) {
    codec = nullptr;
    size_t next = fields_.size();
    Field* f = FindField(name, next);
    if (!f) return nullptr;
    codec = f->bs();
    return f->info;
}

namespace {
// Calls f(stream) with the stream as its own class when that is one of the
// two stream classes, so the calls in f need no indirection.
template <class F>
void WithStream(IStream& stream, F&& f) {
    const std::type_info& t = typeid(stream);
    if (t == typeid(DefaultStream)) f(static_cast<DefaultStream&>(stream));
    else if (t == typeid(MonoStream)) f(static_cast<MonoStream&>(stream));
    else f(stream);
}
}  // namespace

template <class S>
void AnyTypeSerialize::WriteFields(const rt::Object& value, S& stream) {
    for (Field& f : fields_) {
        if (f.direct == detail::Direct::Unknown) Codec(f);  // the flag and the unboxed form, once
        if constexpr (std::is_same_v<S, DefaultStream>) {
            if (f.head.empty()) {
                DefaultStream head(16);
                head.WriteByte(f.flag);
                head.WriteFieldName(f.info->Name());
                f.head = head.GetBytes();
            }
            stream.WriteShortBytes(f.head.data(), f.head.size());
        } else {
            stream.WriteByte(f.flag);
            stream.WriteFieldName(f.info->Name());
        }
        // Base values go from the field to the bytes without boxing; the
        // length of a number is known before it is written.
        if (f.direct != detail::Direct::None) {
            if (const void* at = f.info->ValueAddress(value)) {
                detail::VisitDirect(f.direct, [&](auto d) {
                    constexpr detail::Direct D = decltype(d)::value;
                    using T = typename detail::DirectType<D>::type;
                    const T& v = *static_cast<const T*>(at);
                    if constexpr (D == detail::Direct::String) {
                        if constexpr (!std::is_same_v<S, IStream>) {
                            // Well-formed text is written as it is, so its
                            // length is known before it is written.
                            if (detail::WriteWellFormedString(v, stream)) return;
                        }
                        RLStream length(stream);
                        detail::WriteValue<D>(v, stream);
                        length.Dispose();
                    } else {
                        stream.WriteByte(uint8_t(detail::ValueSize<D>(v)));
                        detail::WriteValue<D>(v, stream);
                    }
                });
                continue;
            }
        }
        ITypeSerialize* codec = Codec(f);
        RLStream length(stream);
        codec->WriteTo(f.info->GetValue(value), stream);
        length.Dispose();
    }
}

void AnyTypeSerialize::WriteTo(const rt::Object& value, IStream& stream) {
    if (value.IsNull()) {
        stream.WriteByte(0);
        return;
    }
    detail::NestingGuard nesting;
    stream.WriteByte(fields_.empty() ? 1 : 2);
    WithStream(stream, [&](auto& s) { WriteFields(value, s); });
}

namespace {
bool IsAscii(std::string_view s) noexcept {
    for (char c : s)
        if (static_cast<unsigned char>(c) & 0x80) return false;
    return true;
}
}  // namespace

template <class S>
void AnyTypeSerialize::MergeRecords(rt::Object& value, S& stream) {
    size_t next = 0;
    std::string decoded;
    do {
        const uint8_t kind = stream.ReadByte();
        // Plain byte data: an ASCII name is its own text, so it is matched
        // where it lies.
        std::string_view name;
        if constexpr (std::is_same_v<S, DefaultStream>) {
            name = stream.ReadStringBytes();
            if (!IsAscii(name)) {
                decoded = rt::DecodeUtf8(std::span(reinterpret_cast<const uint8_t*>(name.data()), name.size()));
                name = decoded;
            }
        } else {
            decoded = stream.ReadFieldName();
            name = decoded;
        }
        const int32_t end = RLStream::WindowEnd(stream, RLStream::ReadLength(stream));
        const int32_t saved = stream.WritePos();
        stream.WritePos(end);
        try {
            Field* f = FindField(name, next);
            ITypeSerialize* codec = f ? Codec(*f) : nullptr;
            if (f && f->flag == kind) {
                const rt::FieldInfo* field = f->info;
                // Base values go from the bytes to the field without boxing.
                void* at = f->direct != detail::Direct::None ? field->ValueAddress(value) : nullptr;
                if (at) {
                    detail::VisitDirect(f->direct, [&](auto d) {
                        constexpr detail::Direct D = decltype(d)::value;
                        using T = typename detail::DirectType<D>::type;
                        if constexpr (!std::is_same_v<S, IStream> && D != detail::Direct::String) {
                            // A number that fills its window as the reader
                            // would take it is parsed where it lies.
                            T v{};
                            const int32_t pos = stream.ReadPos();
                            const uint8_t* bytes = detail::DependentOn<decltype(d)>(stream).Buffer().data();
                            if (detail::RawValue<D>(bytes + pos, end - pos, v)) {
                                *static_cast<T*>(at) = v;
                                return;
                            }
                        }
                        *static_cast<T*>(at) = detail::ReadValue<D>(stream);
                    });
                } else {
                    rt::Object current = field->GetValue(value);
                    codec->MergeFrom(current, stream);
                    if (kind == TypeFlags::orrinObjectType)
                        current = OrrinObjectSerialize::To(current, field->FieldType());
                    field->SetValue(value, current);
                }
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

void AnyTypeSerialize::MergeFrom(rt::Object& value, IStream& stream) {
    const uint8_t state = stream.ReadByte();
    if (state == 0) {
        value = rt::Object();
        return;
    }
    detail::NestingGuard nesting;
    if (value.IsNull()) value = detail::CreateDefault(type_);
    if (state == 1) return;
    WithStream(stream, [&](auto& s) { MergeRecords(value, s); });
}

bool AnyTypeSerialize::IsEquals(const rt::Object& x, const rt::Object& y) {
    if (x.IsNull() || y.IsNull()) return x.IsNull() && y.IsNull();
    detail::NestingGuard nesting;
    for (const rt::FieldInfo* f : fieldInfos_)
        if (!BinarySerializable::IsEquip(f->GetValue(x), f->GetValue(y))) return false;
    return true;
}

}  // namespace zel
