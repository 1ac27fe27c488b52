#pragma once
// zel::AnyTypeSerialize: the codec of plain classes and structures, the
// object form: a state byte (0 null, 1 no serializable field, 2 field
// records), then one record per serializable field, running to the end of
// the enclosing window. A record is the field codec's kind flag, the field
// name, a length prefix and the value.
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "app/host/ITypeSerialize.h"
#include "app/host/SerializeDirect.h"
#include "runtime/Type.h"

namespace zel {

class AnyTypeSerialize final : public ITypeSerialize {
public:
    // One serializable field and its codec, made on first use.
    struct Field {
        const rt::FieldInfo* info = nullptr;
        ITypeSerialize* _bs = nullptr;
        ITypeSerialize* bs();
        // Worked out with the codec: the unboxed form of the field's values
        // and the codec's kind flag.
        detail::Direct direct = detail::Direct::Unknown;
        uint8_t flag = 0;
        // The record's kind flag and name as plain byte data writes them
        // (made on first write).
        std::vector<uint8_t> head;
    };

    // From 5 fields on, names are found through a dictionary (a duplicate
    // name raises rt::ArgumentException); fewer are scanned.
    AnyTypeSerialize(const rt::Type* type, std::vector<const rt::FieldInfo*> fieldInfos);

    uint8_t typeFlag() const override { return TypeFlags::classType; }
    void WriteTo(const rt::Object& value, IStream& stream) override;
    void MergeFrom(rt::Object& value, IStream& stream) override;
    bool IsEquals(const rt::Object& x, const rt::Object& y) override;

    // The field of the name with its codec, or null (and a null codec).
    const rt::FieldInfo* FindFieldInfo(std::string_view name, ITypeSerialize*& codec);
    const rt::Type* type() const noexcept { return type_; }
    const std::vector<const rt::FieldInfo*>& fieldInfos() const noexcept { return fieldInfos_; }

private:
    // The record loops, for one stream class (devirtualised) or any IStream.
    template <class S>
    void WriteFields(const rt::Object& value, S& stream);
    template <class S>
    void MergeRecords(rt::Object& value, S& stream);
    // The field a record names: the one after the previous record's (records
    // come in field order) or any by name; null when none.
    Field* FindField(std::string_view name, size_t& next);
    // The field's codec, its unboxed form worked out on first use.
    ITypeSerialize* Codec(Field& f);

    const rt::Type* type_;
    std::vector<const rt::FieldInfo*> fieldInfos_;
    // Parallel to fieldInfos_; codecs filled on first use.
    std::vector<Field> fields_;
    // From 5 fields on: name -> position in fields_.
    std::unordered_map<std::string_view, size_t> NamesByFields;
};

}  // namespace zel
