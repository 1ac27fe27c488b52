#pragma once
// UIDialogPanel: the panel that shows message boxes over every other panel.
// It keeps one inactive dialog template and a pool of its clones, so several
// dialogs can be open at once (the newest on top); a modal dialog switches on
// the full-panel blocker. While no dialog shows, the "dialog_show" veto keeps
// the panel out of view and its raycaster is off.
//
//   UIDialogPanel::instance->ShowSingleBtn("Title", "Text", [] { ... });
//
// Main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/containers/BoolValue.h"
#include "core/containers/ObjectPools.h"
#include "ui/dialogs/DialogBase.h"
#include "ui/panels/UIPanelBase.h"

namespace BF {

class UIDialogPanel : public UIPanelBase {
public:
    using Data = Dialog::Data;
    using Action = std::function<void()>;

    // The live dialog panel; set on init, cleared when it is destroyed.
    static inline engine::Handle<UIDialogPanel> instance;

    // ---- stored (set in the asset)
    engine::Handle<EmptyGraphic> modalGraphic;
    engine::Handle<GeneralDialog> templator;

    // ---- run-time state
    std::unique_ptr<ObjectPools> pools;
    engine::Handle<engine::Behaviour> m_GraphicRaycaster;
    engine::Handle<engine::RectTransform> rectTransform;
    int32_t modal_total = 0;
    int32_t show_total = 0;
    const int32_t dialog_show = BoolValue::GetIndex("dialog_show");

    int32_t ShowTotal() const { return show_total; }
    bool isModle() const;
    void isModle(bool value);

    DialogBase* ShowCustom(bool isModle);
    DialogBase* ShowSingleBtn(const std::string& title, const std::string& content, const std::string& btnName,
                              Action click, bool showCloseBtn);
    DialogBase* ShowSingleBtn(const std::string& title, const std::string& content, Action click);
    DialogBase* ShowSingleBtn(const std::string& title, const std::string& content, const std::string& btnName,
                              Action click);
    DialogBase* ShowInputDialog(const std::string& title, const std::string& content,
                                rt::Ref<Dialog::InputFieldData> inputFieldData, std::function<void(std::string)> ok,
                                Action cancel);
    DialogBase* ShowDoubleBtn(const std::string& title, const std::string& content, Action ok, Action cancel);
    DialogBase* ShowDoubleBtn(const std::string& title, const std::string& content, const std::string& okBtn,
                              const std::string& cannelBtn, Action ok, Action cancel);
    DialogBase* ShowDoubleBtnLimited(const std::string& title, const std::string& content, Action ok, float delayOK,
                                     Action cancel, float delayCancel);
    DialogBase* ShowDoubleBtnAuto(const std::string& title, const std::string& content, Action ok, float delayOK,
                                  Action cancel, float delayCancel);
    // The panel's own Show stays callable beside the dialog one.
    using UIPanelBase::Show;
    DialogBase* Show(rt::Ref<Data> dd);
    // Returns a hidden dialog to the pool (the dialog calls it).
    void Free(DialogBase* db);
    // A shown dialog shown again with the other modality: the modal count
    // and the blocker follow, so Free later lowers what was raised.
    void ModalChanged(bool nowModal);
    // Closes every dialog at once, without animation.
    void FreeAll();

    bool OnEscapeKey() override;

protected:
    void OnInit() override;
    void OnShow(rt::Object arg) override;
    void OnDestroy() override;

private:
    DialogBase* ShowDouble(const std::string& title, const std::string& content, const std::string& okBtn,
                           const std::string& cannelBtn, Action ok, float delayOK, bool autoOK, Action cancel,
                           float delayCancel);
    void SetBlurExcep(bool value) { isBlurExcep(value); }
};

}  // namespace BF
