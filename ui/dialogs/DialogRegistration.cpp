// The dialog service in the type registry: stored fields of the dialog panel,
// dialogs and controls (so that the dialog template is a template), the value
// records the hot code builds, and the operations it calls by name.
#include "anim/AnimatorSet.h"
#include "engine/content/EngineTypes.h"
#include "engine/objects/RectTransform.h"
#include "engine/ui/controls/Button.h"
#include "engine/ui/layout/Text.h"
#include "runtime/Builder.h"
#include "runtime/Delegate.h"
#include "ui/dialogs/UIDialogPanel.h"
#include "ui/panels/OnClickHidePanel.h"
#include "ui/states/StateRoot.h"

// The strings are the names by which members are found from outside C++, so they must stay as they
// are, odd spellings included, when a C++ member is renamed.
DURU_REGISTER_TYPES(RegisterDialogs) {
    using namespace BF;
    using namespace BF::Dialog;

    // The click function is not registered. A record filled only through these fields has an empty
    // one, and pressing its button just closes the dialog.
    rt::Class<BtnData>(m, "BF.Dialog.BtnData")
        .Field("text", &BtnData::text)
        .Field("autoInvoke", &BtnData::autoInvoke)
        .Field("delayTime", &BtnData::delayTime);
    // As with BtnData, click stays on the C++ side; showHide alone decides whether the control is
    // visible.
    rt::Class<ShowHideData>(m, "BF.Dialog.ShowHideData").Field("showHide", &ShowHideData::showHide);
    rt::Class<DToggleData>(m, "BF.Dialog.DToggleData")
        .Field("text", &DToggleData::text)
        .Field("isOn", &DToggleData::isOn);
    rt::Class<InputFieldData>(m, "BF.Dialog.InputFieldData")
        .Field("placeholderText", &InputFieldData::placeholderText)
        .Field("currentText", &InputFieldData::currentText)
        .Field("defaultText", &InputFieldData::defaultText);
    rt::Class<Data>(m, "BF.Dialog.Data").Field("type", &Data::type).Field("isModle", &Data::isModle);

    // The plus sign in the name is the .NET notation for a type nested in another.
    rt::Enum<DialogBase::State>(m, "BF.DialogBase+State")
        .Value("Null", DialogBase::State::Null)
        .Value("Show", DialogBase::State::Show)
        .Value("ShowAniming", DialogBase::State::ShowAniming)
        .Value("Hiding", DialogBase::State::Hiding)
        .Value("Hide", DialogBase::State::Hide);
    // The setters are wrapped in captureless lambdas, which the leading plus turns into plain
    // function pointers. They return a handle instead of the raw pointer, so a result kept by the
    // caller does not dangle once the dialog is destroyed.
    engine::ComponentClass<DialogBase>(m, "BF.DialogBase")
        .Base<engine::Behaviour>()
        .Field("playCloseAnim", &DialogBase::playCloseAnim)
        .Field("isClickSpaceClosePanel", &DialogBase::isClickSpaceClosePanel)
        .Field("openOrCloseAnimator", &DialogBase::openOrCloseAnimator)
        .Method("Hide", &DialogBase::Hide)
        .Method("SetTitle", +[](DialogBase& d, std::string t) { return engine::Handle<DialogBase>(d.SetTitle(t)); })
        .Method("SetContent",
                +[](DialogBase& d, std::string t) { return engine::Handle<DialogBase>(d.SetContent(t)); })
        .Method("SetCloseBtn", +[](DialogBase& d, bool show) { return engine::Handle<DialogBase>(d.SetCloseBtn(show)); });
    // Adds no fields of its own, but it is the type that the panel's templator holds and that
    // OnEscapeKey looks for.
    engine::ComponentClass<GeneralDialog>(m, "BF.GeneralDialog").Base<DialogBase>();
    engine::ComponentClass<OnClickEventBase>(m, "BF.OnClickEventBase").Base<EmptyGraphic>();
    engine::ComponentClass<OnClickHideDialog>(m, "BF.OnClickHideDialog").Base<OnClickEventBase>();
    engine::ComponentClass<OnClickHidePanel>(m, "BF.OnClickHidePanel").Base<OnClickEventBase>();

    // Only the two references that the template must supply are stored; the pool and the raycaster
    // are set up in OnInit. Without templator there is no pool and Show returns null.
    engine::ComponentClass<UIDialogPanel>(m, "BF.UIDialogPanel")
        .Base<UIPanelBase>()
        .Field("modalGraphic", &UIDialogPanel::modalGraphic)
        .Field("templator", &UIDialogPanel::templator)
        .Method("FreeAll", &UIDialogPanel::FreeAll)
        .Method("ShowCustom", +[](UIDialogPanel& p, bool modal) { return engine::Handle<DialogBase>(p.ShowCustom(modal)); })
        .Method("ShowSingleBtn", +[](UIDialogPanel& p, std::string title, std::string content, rt::Ref<rt::Delegate> click) {
            // The lambda holds its own reference to the delegate, which keeps it alive as long as
            // the lambda exists. This overload also supplies the default button label and a
            // visible close button.
            return engine::Handle<DialogBase>(p.ShowSingleBtn(title, content, [click] {
                // The lambda is never empty, even when the delegate is null, so the test has to be
                // made here at the press.
                if (click) click->Invoke({});
            }));
        });

    // The controls name engine::Behaviour as their base because the MonoDialogCtrl template
    // between them is not registered here.
    engine::ComponentClass<DText>(m, "BF.Dialog.DText").Base<engine::Behaviour>().Field("text", &DText::text);
    engine::ComponentClass<DShowHide>(m, "BF.Dialog.DShowHide")
        .Base<engine::Behaviour>()
        .Field("button", &DShowHide::button);
    // The click function is left out: it belongs to one show and is replaced by SetData and
    // cleared on release.
    engine::ComponentClass<DButton>(m, "BF.Dialog.DButton")
        .Base<engine::Behaviour>()
        .Field("text", &DButton::text)
        .Field("button", &DButton::button)
        .Field("sr", &DButton::sr);
    // _Toggle is stored as a plain component, and DToggle::toggle() finds out at use what kind it
    // is.
    engine::ComponentClass<DToggle>(m, "BF.Dialog.DToggle")
        .Base<engine::Behaviour>()
        .Field("_Toggle", &DToggle::_Toggle)
        .Field("_text", &DToggle::_text);
    // placeholderText and ipd are not stored, since OnInit and SetData fill them at run time.
    engine::ComponentClass<DInputField>(m, "BF.Dialog.DInputField")
        .Base<engine::Behaviour>()
        .Field("input", &DInputField::input)
        .Field("placeholder", &DInputField::placeholder)
        .Field("btn_reset", &DInputField::btn_reset);
    // This record is what OnAfterRestore makes the hot object from, so it has to be a stored
    // field.
    engine::ComponentClass<HotDialogCtrl>(m, "BF.Dialog.HotDialogCtrl")
        .Base<engine::Behaviour>()
        .Field("customizeData", &HotDialogCtrl::customizeData);
}
