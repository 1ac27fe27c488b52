/*
 * Opens dialogs cloned from one template, counts them and takes them back into a pool. Show
 * fetches a clone, fits it to the panel, hands it a record of values and raises the counters; Free
 * lowers them and returns the clone. The totals of open and of modal dialogs decide when the
 * raycaster and the modal graphic are on, so each successful Show needs one matching Free. The
 * ready-made dialogs all go through Show, most with a record keyed by control name. OnInit must
 * come first because it builds the pool.
 */
#include "ui/dialogs/UIDialogPanel.h"

#include <vector>

#include "core/events/EventAgent.h"
#include "core/lang/Lang.h"
#include "core/log/Log.h"
#include "core/uitools/UIHelper.h"
#include "engine/math/Quaternion.h"
#include "engine/objects/RectTransform.h"
#include "engine/objects/SceneObject.h"

namespace BF {

using Dialog::BtnData;
using Dialog::ClickFunc;
using Dialog::ShowHideData;

// Reads the graphic itself and not modal_total, so it is also false while the graphic's object is
// inactive.
bool UIDialogPanel::isModle() const {
    EmptyGraphic* g = modalGraphic.get();
    return g && g->isActiveAndEnabled();
}

void UIDialogPanel::isModle(bool value) {
    if (EmptyGraphic* g = modalGraphic.get()) g->enabled(value);
}

// ---- panel life

void UIDialogPanel::OnInit() {
    instance = this;
    isFixedPanel_ = true;
    engine::SceneObject* go = sceneObject();
    m_GraphicRaycaster = UIHelper::CheckRaycaster(go);
    m_Raycaster = m_GraphicRaycaster;
    // Off until a dialog opens, so that the empty panel does not catch presses meant for what lies
    // below.
    if (engine::Behaviour* r = m_GraphicRaycaster.get()) r->enabled(false);
    rectTransform = dynamic_cast<engine::RectTransform*>(go->transform());
    if (GeneralDialog* t = templator.get()) {
        // The template is only a source for clones and is never shown itself.
        t->sceneObject()->SetActive(false);
        // Clones are initialised through this callback, which is why Show never calls Init.
        pools = std::make_unique<ObjectPools>(engine::Handle<engine::SceneObject>(t->sceneObject()),
                                              [](engine::SceneObject* clone) {
                                                  if (DialogBase* d = clone->GetComponent<DialogBase>()) d->Init();
                                              });
    } else {
        Log::Error("UIDialogPanel: no dialog template");
    }
    SetBlurExcep(false);
    isModle(false);
}

void UIDialogPanel::OnShow(rt::Object) {
    // Shown as a panel: out of view until a dialog opens.
    if (show_total == 0) showPanelByZ.AddFalse(dialog_show);
    // Dialogs may already be open when the panel is shown, so the raycaster follows the count.
    if (engine::Behaviour* r = m_GraphicRaycaster.get()) r->enabled(show_total > 0);
}

void UIDialogPanel::OnDestroy() {
    pools.reset();
    UIPanelBase::OnDestroy();
    // Clears the pointer only if it is this panel or already dead; another live panel that has
    // taken over the place keeps it.
    if (instance.get() == this || !instance.get()) instance = nullptr;
}

// ---- showing

DialogBase* UIDialogPanel::Show(rt::Ref<Data> dd) {
    if (!dd) dd = rt::New<Data>();
    if (!pools) {
        Log::Error("UIDialogPanel: no dialog template");
        return nullptr;
    }
    engine::SceneObject* go = pools->Get();
    DialogBase* db = go ? go->GetComponent<DialogBase>() : nullptr;
    if (!db) {
        Log::Error("UIDialogPanel: the dialog template has no DialogBase");
        // The clone is handed back, so a failed show leaves nothing marked as used.
        if (go) pools->Free(go);
        return nullptr;
    }
    // A reused clone may carry the placement of its last show, so all of it is set again. Zero
    // offsets put its edges exactly on its anchors.
    if (engine::RectTransform* r = db->rectRoot.get()) {
        r->SetParent(rectTransform.get(), false);
        r->offsetMin(engine::Vector2{0, 0});
        r->offsetMax(engine::Vector2{0, 0});
        r->localRotation(engine::Quaternion::identity());
        r->localScale(engine::Vector3::one());
    }
    // Showing runs the dialog's own code, which may destroy it. The handle then reads null and the
    // method leaves before any counter has changed.
    engine::Handle<DialogBase> keep(db);
    db->Show(dd, true);
    if (!keep.get()) return nullptr;
    if (db->isModal) {
        ++modal_total;
        isModle(true);
    }
    SetBlurExcep(true);
    // Only the step from 0 to 1 enables the raycaster and brings the panel into view; a second
    // dialog finds 1 and just raises it to 2.
    if (show_total++ == 0) {
        if (engine::Behaviour* r = m_GraphicRaycaster.get()) r->enabled(true);
        showPanelByZ.RemoveFalse(dialog_show);
    }
    EventAgent::fireEvent(PanelEvent::Open, sceneObject()->name(), this);
    return db;
}

// Keeps the count right when an open dialog changes its modality. Going from 2 to 1 leaves the
// graphic on, from 1 to 0 turns it off.
void UIDialogPanel::ModalChanged(bool nowModal) {
    if (nowModal) {
        ++modal_total;
        isModle(true);
    } else if (--modal_total <= 0) {
        modal_total = 0;
        isModle(false);
    }
}

void UIDialogPanel::Free(DialogBase* db) {
    if (!db) return;
    // The total drops only for a modal dialog, as the second operand is not evaluated otherwise.
    // With two dialogs open, one of them modal, freeing the modal one takes modal_total to 0 and
    // turns the graphic off, while show_total goes to 1 and the raycaster stays on.
    if (db->isModal && --modal_total <= 0) {
        modal_total = 0;
        isModle(false);
    }
    if (--show_total <= 0) {
        show_total = 0;
        if (engine::Behaviour* r = m_GraphicRaycaster.get()) r->enabled(false);
        SetBlurExcep(false);
        showPanelByZ.AddFalse(dialog_show);
    }
    // Release follows the counting, which still needs the dialog's isModal, and comes before the
    // pool may hand the clone out again.
    db->Release();
    if (pools) pools->Free(engine::Handle<engine::SceneObject>(db->sceneObject()));
    EventAgent::fireEvent(PanelEvent::Close, panelType, this);
}

void UIDialogPanel::FreeAll() {
    if (!pools) return;
    // Works on a copy, since hiding a dialog may change the pool's own list during the loop.
    std::vector<ObjectPools::Go> used = pools->CloneUsed();
    for (const ObjectPools::Go& go : used) {
        engine::SceneObject* o = go.get();
        DialogBase* db = o ? o->GetComponent<DialogBase>() : nullptr;
        if (!db) continue;
        db->Hide(false);
        db->Release();
    }
    pools->FreeAll();
    // The totals are set outright, whatever the hides above did to them.
    modal_total = 0;
    show_total = 0;
    isModle(false);
    if (engine::Behaviour* r = m_GraphicRaycaster.get()) r->enabled(false);
    SetBlurExcep(false);
}

bool UIDialogPanel::OnEscapeKey() {
    // False tells the caller that the key was not used here; with a dialog open the result is true
    // even if nothing closes.
    if (show_total <= 0 || !pools || pools->useds.Count() == 0) return false;
    engine::SceneObject* last = pools->useds[pools->useds.Count() - 1].get();
    GeneralDialog* dialog = last ? last->GetComponent<GeneralDialog>() : nullptr;
    if (!dialog) return true;
    // Escape closes a dialog only if the user could close it anyway, by clicking beside it or by a
    // visible close button.
    bool closable = dialog->isClickSpaceClosePanel;
    if (!closable) {
        if (auto* close = dialog->Get<Dialog::DShowHide>(DialogBase::CloseBtn))
            closable = close->sceneObject()->activeSelf();
    }
    if (closable) dialog->Hide(true);
    return true;
}

// ---- the ready-made dialogs

DialogBase* UIDialogPanel::ShowCustom(bool modal) {
    DialogBase* db = Show(rt::New<Data>(Data::Custom, modal));
    if (!db) return nullptr;
    // The record carries no values, so title and close button are set on the dialog after it is
    // shown.
    db->SetTitle(Lang::To("提示"));
    db->SetCloseBtn(true);
    return db;
}

DialogBase* UIDialogPanel::ShowSingleBtn(const std::string& title, const std::string& content,
                                         const std::string& btnName, Action click, bool showCloseBtn) {
    auto dd = rt::New<Data>(Data::SingleBtn, true);
    // The keys are control names, and each value must have the type its control takes: a string
    // for a text, a BtnData for a button.
    dd->param[DialogBase::Title] = rt::Object(title);
    dd->param[DialogBase::Content] = rt::Object(content);
    // With no click function the close button simply closes the dialog; showCloseBtn false hides
    // it.
    dd->param[DialogBase::CloseBtn] = rt::Object(ShowHideData::Create(showCloseBtn, nullptr));
    dd->param[DialogBase::OkBtn] = rt::Object(BtnData::Create(btnName, 0, false, DialogBase::Wrap(std::move(click))));
    return Show(dd);
}

DialogBase* UIDialogPanel::ShowSingleBtn(const std::string& title, const std::string& content, Action click) {
    return ShowSingleBtn(title, content, Lang::To("确定"), std::move(click), true);
}

DialogBase* UIDialogPanel::ShowSingleBtn(const std::string& title, const std::string& content,
                                         const std::string& btnName, Action click) {
    return ShowSingleBtn(title, content, btnName, std::move(click), true);
}

DialogBase* UIDialogPanel::ShowInputDialog(const std::string& title, const std::string& content,
                                           rt::Ref<Dialog::InputFieldData> inputFieldData,
                                           std::function<void(std::string)> ok, Action cancel) {
    auto dd = rt::New<Data>(Data::InputDoubleBtn, true);
    dd->param[DialogBase::Title] = rt::Object(title);
    dd->param[DialogBase::Content] = rt::Object(content);
    dd->param[DialogBase::CloseBtn] = rt::Object(ShowHideData::Create(true, nullptr));
    dd->param[DialogBase::InputField] = rt::Object(inputFieldData);
    ClickFunc okClick;
    // Without a callback okClick stays empty, and pressing OK only closes the dialog.
    if (ok)
        okClick = [ok = std::move(ok)](DialogBase* d) {
            // The field is read at the press, while the dialog is still open, because releasing
            // the control empties it.
            Dialog::IDialogCtrl* c = d ? d->Get(DialogBase::InputField) : nullptr;
            rt::Object out = c ? c->output() : rt::Object();
            // A missing control or a result that is not a string reaches the callback as an empty
            // string.
            ok(out.GetType() && rt::Boxing<std::string>::Is(out) ? out.StringRef() : std::string());
            return true;
        };
    dd->param[DialogBase::OkBtn] = rt::Object(BtnData::Create(Lang::To("确定"), 0, false, std::move(okClick)));
    dd->param[DialogBase::CancelBtn] =
        rt::Object(BtnData::Create(Lang::To("取消"), 0, false, DialogBase::Wrap(std::move(cancel))));
    return Show(dd);
}

// The common path of the two-button dialogs. With delayOK 5 and autoOK true, OK counts from 5 and
// presses itself; with delayCancel 3, Cancel stays Grey for 3 seconds and then waits for the user.
DialogBase* UIDialogPanel::ShowDouble(const std::string& title, const std::string& content, const std::string& okBtn,
                                      const std::string& cannelBtn, Action ok, float delayOK, bool autoOK,
                                      Action cancel, float delayCancel) {
    auto dd = rt::New<Data>(Data::DoubleBtn, true);
    dd->param[DialogBase::Title] = rt::Object(title);
    dd->param[DialogBase::Content] = rt::Object(content);
    // This record has no function, so a press of the close button does not call cancel through it.
    dd->param[DialogBase::CloseBtn] = rt::Object(ShowHideData::Create(true, nullptr));
    dd->param[DialogBase::OkBtn] =
        rt::Object(BtnData::Create(okBtn, delayOK, autoOK, DialogBase::Wrap(std::move(ok))));
    dd->param[DialogBase::CancelBtn] =
        rt::Object(BtnData::Create(cannelBtn, delayCancel, false, DialogBase::Wrap(std::move(cancel))));
    return Show(dd);
}

DialogBase* UIDialogPanel::ShowDoubleBtn(const std::string& title, const std::string& content, Action ok,
                                         Action cancel) {
    return ShowDouble(title, content, Lang::To("确定"), Lang::To("取消"), std::move(ok), 0, false, std::move(cancel), 0);
}

DialogBase* UIDialogPanel::ShowDoubleBtn(const std::string& title, const std::string& content,
                                         const std::string& okBtn, const std::string& cannelBtn, Action ok,
                                         Action cancel) {
    return ShowDouble(title, content, okBtn, cannelBtn, std::move(ok), 0, false, std::move(cancel), 0);
}

// OK is Grey until delayOK has run out, and the user must still press it.
DialogBase* UIDialogPanel::ShowDoubleBtnLimited(const std::string& title, const std::string& content, Action ok,
                                                float delayOK, Action cancel, float delayCancel) {
    return ShowDouble(title, content, Lang::To("确定"), Lang::To("取消"), std::move(ok), delayOK, false,
                      std::move(cancel), delayCancel);
}

// The automatic press needs a delayOK above zero; at zero DButton::SetData starts no countdown,
// and OK waits for the user.
DialogBase* UIDialogPanel::ShowDoubleBtnAuto(const std::string& title, const std::string& content, Action ok,
                                             float delayOK, Action cancel, float delayCancel) {
    return ShowDouble(title, content, Lang::To("确定"), Lang::To("取消"), std::move(ok), delayOK, true,
                      std::move(cancel), delayCancel);
}

}  // namespace BF
