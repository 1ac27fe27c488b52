/*
 * Connects an engine component to its hot instance through the stored record in customizeData.
 * Restoring the component passes the record the host, lifecycle calls then go through Forward to
 * the handle that refType obtains, and OnDestroy lets the record go. The static isQuit flag is
 * shared by all hosts and stops Forward and OnDestroy.
 */
#include "app/host/ILScriptor.h"

#include "app/host/HotMonoBase.h"
#include "runtime/Builder.h"

namespace zel {

rt::Ref<RefType> ILScriptor::refType() const {
    // The local reference keeps the record alive if the call below replaces customizeData.
    rt::Ref<CustomizeData> data = customizeData;
    if (!data) return nullptr;
    return data->GetRefType(const_cast<ILScriptor*>(this));
}

void ILScriptor::SetInstance(const rt::Object& instance) {
    if (!customizeData) customizeData = rt::New<CustomizeData>();
    rt::Ref<CustomizeData> data = customizeData;
    data->SetInstance(instance, this);
}

void ILScriptor::OnEvent(const std::string& name) {
    if (rt::Ref<RefType> h = refType()) h->InvokeMethod("OnEvent", name);
}

void ILScriptor::OnFunction(const std::string& name) {
    if (rt::Ref<RefType> h = refType()) h->InvokeMethod(name);
}

void ILScriptor::OnAfterRestore() {
    // Always, whatever isQuit says: the engine restores every record.
    rt::Ref<CustomizeData> data = customizeData;
    if (data) data->OnAfterDeserialize(this);
}

// OnEvent and OnFunction do not pass through here, so isQuit does not stop them.
void ILScriptor::Forward(const char* method) {
    if (isQuit) return;
    if (rt::Ref<RefType> h = refType()) h->TryInvokeMethod(method);
}

void ILScriptor::OnDestroy() {
    if (isQuit) return;
    rt::Ref<CustomizeData> data = customizeData;
    if (!data) return;
    // The hot method runs before the record's own OnDestroy, while its handle can still be used.
    if (rt::Ref<RefType> h = data->refType()) h->TryInvokeMethod("OnDestroy");
    data->OnDestroy();
    // The hot OnDestroy may have bound another record; that one is kept.
    if (customizeData == data) customizeData = nullptr;
}

void ILScriptor::OnApplicationQuit() {
    // Set before the hot call, so lifecycle calls it causes are no longer forwarded. The flag is
    // not tested here, so hosts that hear of the quit later still pass it on.
    isQuit = true;
    rt::Ref<CustomizeData> data = customizeData;
    if (!data) return;
    if (rt::Ref<RefType> h = data->refType()) h->TryInvokeMethod("OnApplicationQuit");
}

}  // namespace zel

DURU_REGISTER_TYPES(RegisterILScriptor) {
    using zel::ILScriptor;
    engine::ComponentClass<ILScriptor>(m, "zel.ILScriptor")
        .Base<engine::Behaviour>()
        .Field("customizeData", &ILScriptor::customizeData)
        .StaticField("isQuit", &ILScriptor::isQuit)
        .Property("refType", &ILScriptor::refType)
        .Method("SetInstance", &ILScriptor::SetInstance)
        .Method("OnEvent", &ILScriptor::OnEvent)
        .Method("OnFunction", &ILScriptor::OnFunction);
}

DURU_REGISTER_TYPES(RegisterHotMonoBase) {
    engine::ComponentClass<BF::HotMonoBase>(m, "BF.HotMonoBase").Base<zel::ILScriptor>();
}
