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
#include "runtime/Type.h"

namespace zel {

class AnyTypeSerialize final : public ITypeSerialize {
public:
    // One serializable field and its codec, made on first use.
    struct Field {
        const rt::FieldInfo* info = nullptr;
        ITypeSerialize* _bs = nullptr;
        ITypeSerialize* bs();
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
    const rt::Type* type_;
    std::vector<const rt::FieldInfo*> fieldInfos_;
    // Parallel to fieldInfos_; codecs filled on first use.
    std::vector<Field> fields_;
    // From 5 fields on: name -> position in fields_.
    std::unordered_map<std::string_view, size_t> NamesByFields;
};

}  // namespace zel
