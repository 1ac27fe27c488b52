/*
 * Connects a list item to the hot instance that its stored record describes. The free functions
 * look up, make and release that instance, and the component calls them from its own life cycle. A
 * restore makes the instance, and destruction sends one last call before the record is cleared.
 * Every forwarded call looks the handle up again instead of caching it.
 */
#include "ui/widgets/HotListItem.h"

#include <exception>

#include "core/log/Log.h"

namespace BF {

namespace HotCalls {

rt::Ref<zel::RefType> Handle(const rt::Ref<zel::CustomizeData>& data, engine::Object* host) {
    if (!data) return nullptr;
    return data->GetRefType(host);
}

void Create(const rt::Ref<zel::CustomizeData>& data, engine::Object* host) {
    if (!data || data->typeName.empty()) return;
    try {
        data->OnAfterDeserialize(host);
    } catch (const std::exception& e) {
        Log::Error("{0}: hot type {1} could not be made", host ? host->name() : std::string(),
                   data->typeName);
        Log::Exception(e);
    }
}

void Release(rt::Ref<zel::CustomizeData>& data) {
    if (!data) return;
    data->OnDestroy();
    // The parameter is a reference, so this empties the owner's field and a second Release returns
    // early.
    data = nullptr;
}

}  // namespace HotCalls

rt::Ref<zel::RefType> HotListItem::refType() const {
    return HotCalls::Handle(customizeData, const_cast<HotListItem*>(this));
}

rt::Object HotListItem::instance() const {
    rt::Ref<zel::RefType> h = refType();
    return h ? h->Instance() : rt::Object();
}

void HotListItem::UpdateData() {
    if (auto h = refType()) h->InvokeMethod("UpdateData", config());
}

void HotListItem::OnFunction(const std::string& name) {
    if (auto h = refType())
        h->InvokeMethod(name, std::span<const rt::Object>());
    else
        Log::Error("HotListItem {0}: OnFunction {1} without a hot instance", this->name(), name);
}

void HotListItem::OnAfterRestore() {
    HotCalls::Create(customizeData, this);
}

void HotListItem::OnEnable() {
    if (auto h = refType()) h->TryInvokeMethod("OnEnable", std::span<const rt::Object>());
}

void HotListItem::OnDisable() {
    if (auto h = refType()) h->TryInvokeMethod("OnDisable", std::span<const rt::Object>());
}

void HotListItem::OnDestroy() {
    if (auto h = refType()) h->TryInvokeMethod("OnDestroy", std::span<const rt::Object>());
    // Must come last, because refType() finds nothing once the record is cleared.
    HotCalls::Release(customizeData);
}

}  // namespace BF
