#pragma once
// HotListView and HotTileView: list and tile views whose behaviour hot code
// supplies by name. Each stores the data of one hot instance, made right
// after the component is restored and released on destruction. Calls: after
// the list's start "Start"(); for each new item component "Instantiate"(item);
// on every click of an item "SelectItem"(item). A missing method is logged;
// without stored data nothing is called. Registered "BF.HotListView" and
// "BF.HotTileView". Main thread only.
#include "ui/widgets/HotListItem.h"
#include "ui/widgets/SListView.h"
#include "ui/widgets/STileView.h"

namespace BF {

// The hot side shared by both forms.
template <class View>
class HotListHost : public View, public engine::IStoredFieldCallbacks {
public:
    rt::Ref<zel::CustomizeData> customizeData;

    HotListHost() {
        this->OnSelectItem = [this](HotListItem* item) { Call("SelectItem", engine::Box(item)); };
    }
    rt::Ref<zel::RefType> refType() const {
        return HotCalls::Handle(customizeData, const_cast<HotListHost*>(this));
    }

    void OnBeforeStore() override {}
    void OnAfterRestore() override { HotCalls::Create(customizeData, this); }

protected:
    void Start() override {
        View::Start();
        Call("Start", {});
    }
    void OnInstantiate(HotListItem* item) override {
        View::OnInstantiate(item);
        Call("Instantiate", engine::Box(item));
    }
    void OnDestroy() override {
        View::OnDestroy();
        HotCalls::Release(customizeData);
    }

private:
    void Call(const char* method, const rt::Object& arg) {
        rt::Ref<zel::RefType> h = refType();
        if (!h) return;
        if (arg.IsNull())
            h->InvokeMethod(method, std::span<const rt::Object>());
        else
            h->InvokeMethod(method, arg);
    }
};

class HotListView : public HotListHost<SListView<HotListItem, rt::Object>> {};
class HotTileView : public HotListHost<STileView<HotListItem, rt::Object>> {};

}  // namespace BF
