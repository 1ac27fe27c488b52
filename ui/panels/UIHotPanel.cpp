/*
 * Hands a panel's virtual operations to an object made by the hot code. OnAfterRestore makes the
 * object and fills the method cache; the two Call overloads run a cached method on the current
 * instance and give an empty result when method or object is absent, and the callers turn an empty
 * or wrongly typed result into a default. Init, Destroy, OnEvent and OnFunction go by name at call
 * time instead. OnDestroy ends the hot object first, then the base panel, then the data and the
 * cache.
 */
#include "ui/panels/UIHotPanel.h"

#include <exception>

#include "app/host/RefMethodInfo.h"
#include "core/log/Log.h"
#include "runtime/Builder.h"
#include "runtime/Collections.h"
#include "runtime/Registry.h"
#include "ui/panels/PanelSeams.h"
#include "ui/panels/UISystem.h"

namespace BF {

rt::Ref<zel::RefType> UIHotPanel::refType() const {
    rt::Ref<zel::CustomizeData> data = customizeData;
    if (!data) return nullptr;
    return data->GetRefType(const_cast<UIHotPanel*>(this));
}

void UIHotPanel::OnAfterRestore() {
    rt::Ref<zel::CustomizeData> data = customizeData;
    if (!data) return;
    try {
        data->OnAfterDeserialize(this);
    } catch (...) {
        // A hot constructor that throws leaves the panel without its hot object.
        Log::Error("UIHotPanel:{0} hot object {1} not made!", name(), data->TypeName());
        Log::Exception(std::current_exception());
        return;
    }
    ClearMethods();
    // Making the hot object runs its constructor, which may put other data into the field. Methods
    // of the old data would not fit the object refType() then gives, so the cache stays empty.
    if (customizeData != data) return;
    rt::Ref<zel::RefType> h = data->refType();
    if (!h) return;
    isCanHidePanel_methodInfo = h->TryGetMethod("isCanHidePanel");
    GetOtherCamera_methodInfo = h->TryGetMethod("GetOtherCamera");
    OnEscapeKey_methodInfo = h->TryGetMethod("OnEscapeKey");
    Show_methodInfo = h->TryGetMethod("Show");
    Refresh_methodInfo = h->TryGetMethod("Refresh");
    OnHide_methodInfo = h->TryGetMethod("Hide");
}

void UIHotPanel::ClearMethods() {
    isCanHidePanel_methodInfo = nullptr;
    GetOtherCamera_methodInfo = nullptr;
    OnEscapeKey_methodInfo = nullptr;
    Show_methodInfo = nullptr;
    Refresh_methodInfo = nullptr;
    OnHide_methodInfo = nullptr;
}

rt::Object UIHotPanel::Call(const rt::MethodInfo* method) {
    if (!method) return {};
    rt::Ref<zel::RefType> h = refType();
    if (!h) return {};
    return zel::RefMethodInfo::InvokeMethod(method, h->Instance(), std::span<const rt::Object>());
}

rt::Object UIHotPanel::Call(const rt::MethodInfo* method, const rt::Object& arg) {
    if (!method) return {};
    rt::Ref<zel::RefType> h = refType();
    if (!h) return {};
    const rt::Object args[] = {arg};
    return zel::RefMethodInfo::InvokeMethod(method, h->Instance(), args);
}

void UIHotPanel::OnInit() {
    rt::Ref<zel::RefType> h = refType();
    // A handle without a type is treated like no handle: Init is skipped.
    if (!h || !h->Type()) return;
    h->InvokeMethod("Init", engine::Box(this));
}

void UIHotPanel::OnShow(rt::Object arg) { Call(Show_methodInfo, arg); }

void UIHotPanel::OnRefresh(rt::Object arg) { Call(Refresh_methodInfo, arg); }

void UIHotPanel::OnHide() { Call(OnHide_methodInfo); }

// HideImp in the base asks this before it hides an opening or open panel. The override does not
// consult the s_isCanHidePanel hook.
bool UIHotPanel::isCanHidePanel() {
    if (!isCanHidePanel_methodInfo) return true;
    rt::Object r = Call(isCanHidePanel_methodInfo);
    // A call that failed (logged by the bridge) or gave no bool does not block.
    if (r.IsNull() || !r.Is<bool>()) return true;
    return r.As<bool>();
}

std::vector<engine::Camera*> UIHotPanel::GetOtherCamera() {
    std::vector<engine::Camera*> cameras;
    if (!GetOtherCamera_methodInfo) return cameras;
    rt::Object r = Call(GetOtherCamera_methodInfo);
    using CameraList = rt::ListOf<engine::Handle<engine::Camera>>;
    // The list type must match exactly; a list with another element type counts as no cameras.
    if (r.IsNull() || r.GetType() != CameraList::GetType()) return cameras;
    const CameraList list = r.As<CameraList>();
    cameras.reserve(list.Count());
    for (size_t i = 0; i < list.Count(); ++i)
        if (engine::Camera* c = list[i].get()) cameras.push_back(c);
    return cameras;
}

// The header gets the key first, provided its state is 0 and it currently serves this very panel.
// After that useEscapeKey and the hot method decide. Unlike the base version nothing here calls
// Hide, so a hot method that wants the key to close the panel has to do that itself.
bool UIHotPanel::OnEscapeKey() {
    UISystem* ui = UISystem::instance();
    if (IPanelHeader* header = PanelHeader(); header && ui && header->state() == 0 &&
                                              ui->GetByType(header->panel_type()) == this && header->OnEscapeKey())
        return true;
    if (!useEscapeKey) return false;
    // Without the hot method the key counts as taken and the panel stays.
    if (!OnEscapeKey_methodInfo) return true;
    rt::Object r = Call(OnEscapeKey_methodInfo);
    if (r.IsNull() || !r.Is<bool>()) return false;
    return r.As<bool>();
}

void UIHotPanel::OnEvent(const std::string& name) {
    if (rt::Ref<zel::RefType> h = refType()) h->InvokeMethod("OnEvent", name);
}

// For example "Open" calls Open without argument, "Open|" passes an empty text, and "Open|3|4"
// passes "3|4", because only the first bar splits.
void UIHotPanel::OnFunction(const std::string& text) {
    rt::Ref<zel::RefType> h = refType();
    if (!h) return;
    const size_t bar = text.find('|');
    if (bar == std::string::npos) {
        h->InvokeMethod(text);
        return;
    }
    h->InvokeMethod(std::string_view(text).substr(0, bar), text.substr(bar + 1));
}

void UIHotPanel::OnDestroy() {
    rt::Ref<zel::CustomizeData> data = customizeData;
    if (data) {
        // Asks the data for its handle, not refType(), which would make the object on first use.
        // Destroy runs before the base OnDestroy, while the panel still has its asset, timer and
        // event agent.
        if (rt::Ref<zel::RefType> h = data->refType()) h->InvokeMethod("Destroy");
    }
    UIPanelBase::OnDestroy();
    if (data) {
        data->OnDestroy();
        if (customizeData == data) customizeData = nullptr;
    }
    ClearMethods();
}

DURU_REGISTER_TYPES(RegisterUIHotPanel) {
    engine::ComponentClass<UIHotPanel>(m, "BF.UIHotPanel")
        .Base<UIPanelBase>()
        .Field("customizeData", &UIHotPanel::customizeData)
        .Property("refType", &UIHotPanel::refType)
        .Method("OnEvent", &UIHotPanel::OnEvent)
        .Method("OnFunction", &UIHotPanel::OnFunction);
}

}  // namespace BF
