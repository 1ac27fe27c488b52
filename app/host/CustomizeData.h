#pragma once
// zel::CustomizeData: the stored record of a component that hosts a hot
// instance: the hot type's full name, the instance's fields in the tagged
// serializer's byte form and the engine objects those bytes refer to (by
// 1-based position). Registered as "zel.CustomizeData" (serializable; the
// three fields are stored with the host). The live instance's handle is made
// on demand and never stored. Main thread only.
#include <cstdint>
#include <string>

#include "app/host/RefType.h"
#include "engine/objects/Object.h"
#include "runtime/Collections.h"

namespace zel {

class CustomizeData final : public rt::Instance {
public:
    std::string typeName;
    rt::ListOf<engine::Handle<engine::Object>> objs;
    rt::ArrayOf<uint8_t> bytes;

    const std::string& TypeName() const noexcept { return typeName; }
    // The live handle, if any (no creation).
    const rt::Ref<RefType>& refType() const noexcept { return refType_; }

    // The handle; without one and with a type name, the instance is made
    // first (OnAfterDeserialize). A constructor that throws here is logged
    // and gives null. `self` is the host component.
    rt::Ref<RefType> GetRefType(engine::Object* self);
    // Creates or refreshes the hot instance from the stored fields. What the
    // hot type's constructor throws passes on to the caller.
    void OnAfterDeserialize(engine::Object* self);
    // Binds an instance made at run time; an earlier handle is dropped
    // without being freed.
    void SetInstance(const rt::Object& instance, engine::Object* self);
    // Frees the handle and clears the record.
    void OnDestroy();

private:
    rt::Ref<RefType> refType_;
};

}  // namespace zel
