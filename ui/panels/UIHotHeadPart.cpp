/*
 * Carries the steps of a header part over to an object made by the hot code. OnAfterRestore makes
 * that object and looks up its escape-key method; the later steps go through Forward, which
 * fetches the object afresh, does nothing when there is none and logs what the call throws.
 * OnDestroyPart lets go of the data and the looked-up method together, since the method pointer is
 * only good for the hot type it came from.
 */
#include "ui/panels/UIHotHeadPart.h"

#include <exception>

#include "app/host/RefMethodInfo.h"
#include "core/log/Log.h"
#include "runtime/Builder.h"
#include "runtime/Registry.h"
#include "ui/panels/UIPanelBase.h"

namespace BF {

rt::Ref<zel::RefType> UIHotHeadPart::refType() const {
    rt::Ref<zel::CustomizeData> data = customizeData;
    if (!data) return nullptr;
    return data->GetRefType(const_cast<UIHotHeadPart*>(this));
}

void UIHotHeadPart::OnAfterRestore() {
    // Cleared before any return or throw below, so a restore that fails leaves OnEscapeKey
    // answering false instead of running a method found by an earlier restore.
    OnEscapeKey_MethodInfo = nullptr;
    rt::Ref<zel::CustomizeData> data = customizeData;
    if (!data) return;
    try {
        data->OnAfterDeserialize(this);
    } catch (...) {
        Log::Error("UIHotHeadPart:{0} hot object {1} not made!", name(), data->TypeName());
        Log::Exception(std::current_exception());
        return;
    }
    if (rt::Ref<zel::RefType> h = data->refType()) OnEscapeKey_MethodInfo = h->TryGetMethod("OnEscapeKey");
}

template <class F>
void UIHotHeadPart::Forward(const char* what, F&& call) {
    rt::Ref<zel::RefType> h = refType();
    if (!h) return;
    try {
        call(*h);
    } catch (...) {
        Log::Error("UIHotHeadPart:{0} {1} failed", type, what);
        Log::Exception(std::current_exception());
    }
}

void UIHotHeadPart::OnInit() {
    Forward("Init", [&](zel::RefType& h) {
        if (customizeData) PanelType = customizeData->TypeName();
        h.InvokeMethod("Init", engine::Box(this));
    });
}

void UIHotHeadPart::OnShow(Header& entry) {
    Forward("Show", [&](zel::RefType& h) { h.InvokeMethod("Show", rt::Object(rt::Ref<Header>(&entry))); });
}

void UIHotHeadPart::OnRefresh(Header& entry) {
    Forward("Refresh",
            [&](zel::RefType& h) { h.InvokeMethod("Refresh", rt::Object(rt::Ref<Header>(&entry))); });
}

void UIHotHeadPart::OnHide() {
    Forward("Hide", [&](zel::RefType& h) { h.InvokeMethod("Hide"); });
}

void UIHotHeadPart::OnEvent(const std::string& name) {
    Forward("OnEvent", [&](zel::RefType& h) { h.InvokeMethod("OnEvent", name); });
}

void UIHotHeadPart::OnFunction(const std::string& name) {
    Forward("OnFunction", [&](zel::RefType& h) { h.InvokeMethod(name); });
}

bool UIHotHeadPart::OnEscapeKey() {
    if (state != 2 || !OnEscapeKey_MethodInfo) return false;
    // Stays false when Forward finds no object or the call throws. A result that is empty or not a
    // bool also leaves the key untaken.
    bool taken = false;
    Forward("OnEscapeKey", [&](zel::RefType& h) {
        rt::Object r = zel::RefMethodInfo::InvokeMethod(OnEscapeKey_MethodInfo, h.Instance(),
                                                        std::span<const rt::Object>());
        taken = !r.IsNull() && r.Is<bool>() && r.As<bool>();
    });
    return taken;
}

void UIHotHeadPart::OnDestroyPart() {
    HeaderPart::OnDestroyPart();
    rt::Ref<zel::CustomizeData> data = customizeData;
    if (data) {
        data->OnDestroy();
        // The local reference keeps the data alive through its OnDestroy; the field is cleared
        // only if it still holds that same data.
        if (customizeData == data) customizeData = nullptr;
    }
    OnEscapeKey_MethodInfo = nullptr;
}

}  // namespace BF
