// Registration of the text input field: its enumerations, its string event
// and its stored fields under the engine's own field names.
#include "engine/content/EngineTypes.h"
#include "engine/input/TouchScreenKeyboard.h"
#include "engine/ui/layout/Text.h"
#include "engine/ui/textinput/InputField.h"
#include "runtime/Registry.h"

namespace engine {

// Describes the input field to the runtime's type registry, so it can be stored and called by
// name. The enumerations come first, then the string event, then the component whose fields and
// methods use them. Stored fields bind straight to the C++ members, while the accessor entries are
// small lambdas that call the field's own getters and setters. The names are separate string
// literals, so renaming a C++ member or enumerator leaves the registered name as it was, and
// changing a string changes the name that lookups use.
DURU_REGISTER_TYPES(RegisterInputFieldTypes) {
    using KT = TouchScreenKeyboardType;
    // This enumeration is declared at namespace level in the input headers rather than inside the
    // field, hence no "+" in its name. The component's m_KeyboardType field has this type.
    rt::Enum<KT>(m, "OrrinEngine.TouchScreenKeyboardType")
        .Value("Default", KT::Default)
        .Value("ASCIICapable", KT::ASCIICapable)
        .Value("NumbersAndPunctuation", KT::NumbersAndPunctuation)
        .Value("URL", KT::URL)
        .Value("NumberPad", KT::NumberPad)
        .Value("PhonePad", KT::PhonePad)
        .Value("NamePhonePad", KT::NamePhonePad)
        .Value("EmailAddress", KT::EmailAddress)
        .Value("Social", KT::Social)
        .Value("Search", KT::Search)
        .Value("DecimalPad", KT::DecimalPad);
    using F = InputField;
    // The "+" is the .NET reflection form for a nested type. An enumerator added to the header
    // needs a Value entry here as well, or it has no registered name.
    rt::Enum<F::ContentType>(m, "OrrinEngine.UI.InputField+ContentType")
        .Value("Standard", F::ContentType::Standard)
        .Value("Autocorrected", F::ContentType::Autocorrected)
        .Value("IntegerNumber", F::ContentType::IntegerNumber)
        .Value("DecimalNumber", F::ContentType::DecimalNumber)
        .Value("Alphanumeric", F::ContentType::Alphanumeric)
        .Value("Name", F::ContentType::Name)
        .Value("EmailAddress", F::ContentType::EmailAddress)
        .Value("Password", F::ContentType::Password)
        .Value("Pin", F::ContentType::Pin)
        .Value("Custom", F::ContentType::Custom);
    // Password is 2 here but 7 in ContentType, so a number stored for one enumeration must not be
    // read as the other.
    rt::Enum<F::InputType>(m, "OrrinEngine.UI.InputField+InputType")
        .Value("Standard", F::InputType::Standard)
        .Value("AutoCorrect", F::InputType::AutoCorrect)
        .Value("Password", F::InputType::Password);
    // The same caution applies here: Name is 4 and EmailAddress 5, where ContentType has 5 and 6.
    // Some labels differ too, such as Integer beside IntegerNumber.
    rt::Enum<F::CharacterValidation>(m, "OrrinEngine.UI.InputField+CharacterValidation")
        .Value("None", F::CharacterValidation::None)
        .Value("Integer", F::CharacterValidation::Integer)
        .Value("Decimal", F::CharacterValidation::Decimal)
        .Value("Alphanumeric", F::CharacterValidation::Alphanumeric)
        .Value("Name", F::CharacterValidation::Name)
        .Value("EmailAddress", F::CharacterValidation::EmailAddress);
    // multiLine() tests only for a value other than SingleLine, so both remaining values count as
    // multi-line, as would one added later.
    rt::Enum<F::LineType>(m, "OrrinEngine.UI.InputField+LineType")
        .Value("SingleLine", F::LineType::SingleLine)
        .Value("MultiLineSubmit", F::LineType::MultiLineSubmit)
        .Value("MultiLineNewline", F::LineType::MultiLineNewline);
    // The value-changed and end-edit events of text fields: one argument, the text.
    EventClass<Event<std::string>>(m, "OrrinEngine.Events.StringEvent");

    // Taking &F::m_... here needs those members to be public in C++; NonPublic marks them as
    // private on the registry's side. A write through a field entry skips the setter:
    // m_CharacterLimit can receive a negative number that set_characterLimit would refuse, and
    // m_Text changes without a notification. OnAfterRestore is where stored caret widths and blink
    // rates are clamped. set_text notifies on a change, whereas SetTextWithoutNotify stays silent.
    // The event getters return the address of the field's own member, so listeners are added to
    // the live event, and that pointer must not outlive the field.
    ComponentClass<F>(m, "OrrinEngine.UI.InputField")
        .Base<Selectable>()
        .Field("m_TextComponent", &F::m_TextComponent).NonPublic().Attr<SerializeField>()
        .Field("m_Placeholder", &F::m_Placeholder).NonPublic().Attr<SerializeField>()
        .Field("m_ContentType", &F::m_ContentType).NonPublic().Attr<SerializeField>()
        .Field("m_InputType", &F::m_InputType).NonPublic().Attr<SerializeField>()
        .Field("m_AsteriskChar", &F::m_AsteriskChar).NonPublic().Attr<SerializeField>()
        .Field("m_KeyboardType", &F::m_KeyboardType).NonPublic().Attr<SerializeField>()
        .Field("m_LineType", &F::m_LineType).NonPublic().Attr<SerializeField>()
        .Field("m_HideMobileInput", &F::m_HideMobileInput).NonPublic().Attr<SerializeField>()
        .Field("m_CharacterValidation", &F::m_CharacterValidation).NonPublic().Attr<SerializeField>()
        .Field("m_CharacterLimit", &F::m_CharacterLimit).NonPublic().Attr<SerializeField>()
        .Field("m_OnEndEdit", &F::m_OnEndEdit).NonPublic().Attr<SerializeField>()
        .Field("m_OnValueChanged", &F::m_OnValueChanged).NonPublic().Attr<SerializeField>()
        .Field("m_CaretColor", &F::m_CaretColor).NonPublic().Attr<SerializeField>()
        .Field("m_CustomCaretColor", &F::m_CustomCaretColor).NonPublic().Attr<SerializeField>()
        .Field("m_SelectionColor", &F::m_SelectionColor).NonPublic().Attr<SerializeField>()
        .Field("m_Text", &F::m_Text).NonPublic().Attr<SerializeField>()
        .Field("m_CaretBlinkRate", &F::m_CaretBlinkRate).NonPublic().Attr<SerializeField>()
        .Field("m_CaretWidth", &F::m_CaretWidth).NonPublic().Attr<SerializeField>()
        .Field("m_ReadOnly", &F::m_ReadOnly).NonPublic().Attr<SerializeField>()
        .Method("get_text", +[](F& f) { return f.text(); })
        .Method("set_text", +[](F& f, std::string v) { f.text(v); })
        .Method("SetTextWithoutNotify", +[](F& f, std::string v) { f.SetTextWithoutNotify(v); })
        .Method("get_characterLimit", +[](F& f) { return f.characterLimit(); })
        .Method("set_characterLimit", +[](F& f, int32_t v) { f.characterLimit(v); })
        .Method("get_contentType", +[](F& f) { return f.contentType(); })
        .Method("set_contentType", +[](F& f, F::ContentType v) { f.contentType(v); })
        .Method("get_lineType", +[](F& f) { return f.lineType(); })
        .Method("set_lineType", +[](F& f, F::LineType v) { f.lineType(v); })
        .Method("get_isFocused", +[](F& f) { return f.isFocused(); })
        .Method("get_textComponent", +[](F& f) { return Handle<Text>(f.textComponent()); })
        .Method("set_textComponent", +[](F& f, Handle<Text> t) { f.textComponent(t.get()); })
        .Method("get_onValueChanged", +[](F& f) { return &f.onValueChanged(); })
        .Method("get_onEndEdit", +[](F& f) { return &f.onEndEdit(); })
        .Method("ActivateInputField", +[](F& f) { f.ActivateInputField(); })
        .Method("DeactivateInputField", +[](F& f) { f.DeactivateInputField(); })
        .Method("SelectAll", +[](F& f) { f.SelectAll(); })
        .Method("ForceLabelUpdate", +[](F& f) { f.ForceLabelUpdate(); });
}

}  // namespace engine
