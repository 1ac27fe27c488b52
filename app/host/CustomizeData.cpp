#include "app/host/CustomizeData.h"

#include <exception>
#include <span>

#include "app/host/BinarySerializable.h"
#include "app/host/MonoStream.h"
#include "core/log/Log.h"
#include "engine/content/EngineTypes.h"
#include "runtime/Builder.h"

namespace zel {

namespace {
// The stored objects as the serializer's list of engine objects.
rt::Ref<rt::List> ObjectList(const rt::ListOf<engine::Handle<engine::Object>>& objs) {
    rt::Ref<rt::List> list = MonoStream::NewObjectList();
    for (size_t i = 0; i < objs.Count(); ++i) list->Add(engine::Box(objs[i].get()));
    return list;
}
}  // namespace

rt::Ref<RefType> CustomizeData::GetRefType(engine::Object* self) {
    if (!refType_ && !typeName.empty()) {
        try {
            OnAfterDeserialize(self);
        } catch (...) {
            // The registry logged the constructor's exception.
            return nullptr;
        }
    }
    return refType_;
}

void CustomizeData::OnAfterDeserialize(engine::Object* self) {
    if (typeName.empty()) {
        refType_ = nullptr;
        return;
    }
    if (!refType_ || refType_->Instance().IsNull() || refType_->FullName() != typeName)
        refType_ = RefType::Create(typeName);  // an earlier handle is dropped, not freed
    const rt::Object& instance = refType_->Instance();
    if (instance.IsNull()) return;  // the type is unknown (logged)
    if (bytes.Count() != 0) {
        auto raw = bytes.Span();
        MonoSerialize::MergeFrom(instance, std::span<const uint8_t>(raw.data(), raw.size()), ObjectList(objs));
    }
    refType_->TrySetProperty("csObj", engine::Box(self));
}

void CustomizeData::SetInstance(const rt::Object& instance, engine::Object* self) {
    refType_ = RefType::Create(instance);
    typeName = refType_->FullName();
    refType_->TrySetProperty("csObj", engine::Box(self));
}

void CustomizeData::OnDestroy() {
    if (refType_) RefType::Free(refType_);
    refType_ = nullptr;
    typeName.clear();
    objs = {};
    bytes = {};
}

}  // namespace zel

DURU_REGISTER_TYPES(RegisterCustomizeData) {
    using zel::CustomizeData;
    rt::Class<CustomizeData>(m, "zel.CustomizeData")
        .Serializable()
        .Field("typeName", &CustomizeData::typeName)
        .Field("objs", &CustomizeData::objs)
        .Field("bytes", &CustomizeData::bytes)
        .Property("TypeName", &CustomizeData::TypeName);
}
