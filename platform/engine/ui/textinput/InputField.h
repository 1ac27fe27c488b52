#pragma once
// A UI text input: single- or multi-line text shown through a text label,
// with a placeholder graphic while empty, a blinking caret and a selection
// highlight drawn as meshes by a caret graphic of its own.
//
// [TEXT]     The text is kept in UTF-16 code units (positions, the limit and
//            the cut count units, and never split a surrogate pair); text()
//            reads and writes UTF-8.
// [KEYS]     While focused, the field takes the frame's key events when it is
//            the selected object (OnUpdateSelected): Backspace, Delete,
//            Home/End, Ctrl-A/C/V/X (Command on macOS), arrows (Shift
//            extends, Ctrl by words), Return ends a single-line or
//            submitting field, Escape ends and restores the text from when
//            editing began; other characters are typed. The characters typed
//            in one frame (and one paste) go in as one edit: one value-changed
//            notification, one label refresh.
// [LIMITS]   characterLimit (0: none, negative refused); content types set
//            line type, input type, validation and keyboard type together;
//            one edit inserts at most kMaxInsert units.
// [PASSWORD] The label shows asteriskChar per unit; copy and cut leave the
//            clipboard alone; the text is never written to a log.
// [IME]      A composition in progress is shown at the caret, not committed.
// [KEYBOARD] Where the platform has an on-screen keyboard the field opens it
//            when editing begins and follows its text, selection and status
//            once per frame; key events are not read then.
// [EVENTS]   onValueChanged and onEndEdit carry the text; a listener may
//            destroy the field: the field does nothing more after that.
//
// The key handling, editing, validation and label steps are protected
// virtuals so that a derived field can reuse or replace them. Main thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "engine/content/EngineTypes.h"
#include "engine/input/Input.h"
#include "engine/input/TouchScreenKeyboard.h"
#include "engine/math/Color.h"
#include "engine/objects/Event.h"
#include "engine/text/TextGenerator.h"
#include "engine/ui/canvas/CanvasUpdate.h"
#include "engine/ui/canvas/Graphic.h"
#include "engine/ui/controls/Selectable.h"
#include "engine/ui/events/ExecuteEvents.h"
#include "engine/ui/layout/LayoutInterfaces.h"

namespace engine {

class Text;
class InputField;

// The caret and selection of an input field, drawn as a graphic on an object
// of its own next to the label (made by the field; not stored).
class InputFieldCaret final : public MaskableGraphic {
public:
    Handle<InputField> field;

protected:
    void OnPopulateMesh(VertexHelper& vh) override;
};

class InputField : public Selectable,
                   public IUpdateSelectedHandler,
                   public IBeginDragHandler,
                   public IDragHandler,
                   public IEndDragHandler,
                   public IPointerClickHandler,
                   public ISubmitHandler,
                   public ILayoutElement,
                   public IStoredFieldCallbacks {
public:
    enum class ContentType : int32_t {
        Standard = 0,
        Autocorrected = 1,
        IntegerNumber = 2,
        DecimalNumber = 3,
        Alphanumeric = 4,
        Name = 5,
        EmailAddress = 6,
        Password = 7,
        Pin = 8,
        Custom = 9,
    };
    enum class InputType : int32_t { Standard = 0, AutoCorrect = 1, Password = 2 };
    enum class CharacterValidation : int32_t { None = 0, Integer = 1, Decimal = 2, Alphanumeric = 3, Name = 4, EmailAddress = 5 };
    enum class LineType : int32_t { SingleLine = 0, MultiLineSubmit = 1, MultiLineNewline = 2 };
    enum class EditState : int32_t { Continue = 0, Finish = 1 };

    using SubmitEvent = Event<std::string>;
    using OnChangeEvent = Event<std::string>;
    // (text so far, insertion index in UTF-16 units, character) -> the
    // character to insert, 0 to drop it.
    using OnValidateInput = std::function<char32_t(const std::string& text, int32_t charIndex, char32_t addedChar)>;

    // The most UTF-16 units one edit (a paste, a frame of typing) inserts.
    static constexpr int32_t kMaxInsert = 16384;

    InputField();
    ~InputField() override;

    std::string text() const;
    void text(std::string_view value);  // notifies onValueChanged when it changes
    void SetTextWithoutNotify(std::string_view value);
    // The text in UTF-16 code units.
    const std::u16string& text16() const noexcept { return text16_; }

    Text* textComponent() const;
    void textComponent(Text* label);
    Graphic* placeholder() const;
    void placeholder(Graphic* g);

    int32_t characterLimit() const noexcept { return m_CharacterLimit; }
    // 0 is none; a negative limit is refused (reported). A limit below the
    // current length cuts the text (notifying).
    void characterLimit(int32_t value);
    ContentType contentType() const noexcept { return m_ContentType; }
    void contentType(ContentType value);
    LineType lineType() const noexcept { return m_LineType; }
    void lineType(LineType value);
    InputType inputType() const noexcept { return m_InputType; }
    void inputType(InputType value);
    CharacterValidation characterValidation() const noexcept { return m_CharacterValidation; }
    void characterValidation(CharacterValidation value);
    TouchScreenKeyboardType keyboardType() const noexcept { return m_KeyboardType; }
    void keyboardType(TouchScreenKeyboardType value);
    bool multiLine() const noexcept { return m_LineType != LineType::SingleLine; }
    bool readOnly() const noexcept { return m_ReadOnly; }
    void readOnly(bool value) { m_ReadOnly = value; }
    char16_t asteriskChar() const noexcept { return m_AsteriskChar; }
    void asteriskChar(char16_t c);  // control characters and surrogates refused

    float caretBlinkRate() const noexcept { return m_CaretBlinkRate; }
    void caretBlinkRate(float value);  // blinks per second; 0 keeps the caret on; NaN refused
    int32_t caretWidth() const noexcept { return m_CaretWidth; }
    void caretWidth(int32_t value);  // 1 to 5 pixels
    // The custom caret colour when customCaretColor is on, else the label's colour.
    Color caretColor() const;
    void caretColor(Color c);
    bool customCaretColor() const noexcept { return m_CustomCaretColor; }
    void customCaretColor(bool v);
    Color selectionColor() const noexcept { return m_SelectionColor; }
    void selectionColor(Color c);

    // On the phone platforms the stored choice; elsewhere true.
    bool shouldHideMobileInput() const;
    void shouldHideMobileInput(bool v) { m_HideMobileInput = v; }
    bool shouldActivateOnSelect() const;

    bool isFocused() const noexcept { return allowInput_; }
    bool wasCanceled() const noexcept { return wasCanceled_; }
    TouchScreenKeyboard* touchScreenKeyboard() const noexcept { return keyboard_.get(); }

    // Positions in UTF-16 units; the anchor stays, the focus is the end that
    // moves. Reads add the length of a composition in progress.
    int32_t caretPosition() const;
    void caretPosition(int32_t value);
    int32_t selectionAnchorPosition() const;
    void selectionAnchorPosition(int32_t value);
    int32_t selectionFocusPosition() const;
    void selectionFocusPosition(int32_t value);
    // The IME's text being composed (the event system's input when there is one).
    std::string compositionString() const;

    SubmitEvent& onEndEdit() noexcept { return m_OnEndEdit; }
    OnChangeEvent& onValueChanged() noexcept { return m_OnValueChanged; }
    OnValidateInput onValidateInput;

    // Editing begins at the next late update.
    void ActivateInputField();
    void DeactivateInputField();
    void SelectAll();
    void MoveTextStart(bool shift);
    void MoveTextEnd(bool shift);
    void ForceLabelUpdate() { UpdateLabel(); }
    void ProcessEvent(const KeyEvent& e) { KeyPressed(e); }

    // What the caret graphic draws and whether the caret is in its on phase.
    bool caretVisible() const noexcept { return caretVisible_; }
    InputFieldCaret* caretGraphic() const noexcept { return caret_.get(); }
    // The first shown unit of the text (the label shows a window of it).
    int32_t drawStart() const noexcept { return drawStart_; }
    int32_t drawEnd() const noexcept { return drawEnd_; }

    void OnPointerDown(PointerEventData& eventData) override;
    void OnPointerClick(PointerEventData& eventData) override;
    void OnBeginDrag(PointerEventData& eventData) override;
    void OnDrag(PointerEventData& eventData) override;
    void OnEndDrag(PointerEventData& eventData) override;
    void OnUpdateSelected(BaseEventData& eventData) override;
    void OnSubmit(BaseEventData& eventData) override;
    void OnSelect(BaseEventData& eventData) override;
    void OnDeselect(BaseEventData& eventData) override;

    void CalculateLayoutInputHorizontal() override {}
    void CalculateLayoutInputVertical() override {}
    float minWidth() const override { return 0; }
    float preferredWidth() const override;
    float flexibleWidth() const override { return -1; }
    float minHeight() const override { return 0; }
    float preferredHeight() const override;
    float flexibleHeight() const override { return -1; }
    int32_t layoutPriority() const override { return 1; }

    // Stored.
    Handle<Text> m_TextComponent;
    Handle<Graphic> m_Placeholder;
    ContentType m_ContentType = ContentType::Standard;
    InputType m_InputType = InputType::Standard;
    char16_t m_AsteriskChar = u'*';
    TouchScreenKeyboardType m_KeyboardType = TouchScreenKeyboardType::Default;
    LineType m_LineType = LineType::SingleLine;
    bool m_HideMobileInput = false;
    CharacterValidation m_CharacterValidation = CharacterValidation::None;
    int32_t m_CharacterLimit = 0;
    SubmitEvent m_OnEndEdit;
    OnChangeEvent m_OnValueChanged;
    Color m_CaretColor{50 / 255.0f, 50 / 255.0f, 50 / 255.0f, 1};
    bool m_CustomCaretColor = false;
    Color m_SelectionColor{168 / 255.0f, 206 / 255.0f, 1, 192 / 255.0f};
    std::string m_Text;
    float m_CaretBlinkRate = 0.85f;
    int32_t m_CaretWidth = 1;
    bool m_ReadOnly = false;

protected:
    // A stored caret width out of 1 to 5, or a blink rate that is no number
    // or negative, is clamped with one error line.
    void OnBeforeStore() override {}
    void OnAfterRestore() override;
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    void LateUpdate() override;
    void DoStateTransition(SelectionState state, bool instant) override;

    // ---- editing (positions in UTF-16 units)
    virtual EditState KeyPressed(const KeyEvent& e);
    // Sets the text: strips NULs (and line breaks and tabs in a single-line
    // field), validates by characterValidation, cuts to the limit, puts the
    // caret at the end when it was past it, notifies when asked.
    virtual void SetText(std::u16string value, bool sendCallback);
    // Typed or pasted text: control characters other than tab and line
    // breaks, ill-formed sequences, lone surrogates and characters the font
    // lacks are dropped; the rest is validated and inserted at the caret
    // within the limit, as one edit.
    virtual void Append(std::u16string_view input);
    void Append(char32_t c);
    // Clipboard text (UTF-8): ill-formed sequences and control characters
    // other than tab and line breaks are dropped (reported by count), the
    // rest appended.
    virtual void PasteText(std::string_view utf8);
    // Whether a typed character may go in at all (before validation).
    virtual bool IsValidChar(char32_t c) const;
    // The character to insert for `ch` at `pos` of `text` (0: none) by the
    // field's validation.
    virtual char32_t Validate(std::u16string_view text, int32_t pos, char32_t ch) const;
    virtual void Backspace();
    virtual void ForwardSpace();
    // Removes the selection (no notification).
    void Delete();
    virtual void MoveLeft(bool shift, bool ctrl);
    virtual void MoveRight(bool shift, bool ctrl);
    virtual void MoveUp(bool shift);
    virtual void MoveDown(bool shift);
    // One line up (delta -1) or down (+1); from the first or last line to the
    // start or end of the text, or nowhere when `toEnd` is false.
    void MoveVertical(bool shift, int32_t delta, bool toEnd = true);
    int32_t PositionOnLine(int32_t line, float x) const;
    std::u16string SelectedText() const;
    bool hasTextSelection() const noexcept { return anchor_ != focus_; }
    // Between a begin drag and its end drag that the field took.
    bool dragging() const noexcept { return updateDrag_; }

    // ---- shown text
    virtual void UpdateLabel();
    // The text the label shows before windowing (masked, with the composition).
    virtual std::u16string DisplayText() const;
    // Fills the caret graphic's mesh: caret or highlight, in label space.
    virtual void GenerateCaretMesh(VertexHelper& vh);
    void MarkGeometryAsDirty();

    // Raises onValueChanged; false when the field was destroyed by a listener.
    bool SendOnValueChanged();
    bool SendOnEndEdit();

    // m_Text from text16_ (a derived field that edits text16_ stores through it).
    void StoreText();

    std::u16string text16_;
    int32_t anchor_ = 0, focus_ = 0;

private:
    friend class InputFieldCaret;
    void ActivateInputFieldInternal();
    void UpdateKeyboard();
    void EndEditing();  // deselects the field, which ends the edit
    void SetCaretVisible();
    void UpdateBlink();
    void EnsureCaret();
    void AlignCaret();
    void DestroyCaret();
    void ApplyContentType();
    void SetToCustomIfContentTypeIsNot(std::initializer_list<ContentType> types);
    void SetDrawRangeToContainCaretPosition(int32_t caret);
    void SetDrawLinesToContainCaretPosition(int32_t caret);
    float UnitAdvance(int32_t i);  // of shownFull_[i], in label units
    int32_t GetCharacterIndexFromPosition(Vector2 local) const;
    bool MayDrag(const PointerEventData& e) const;
    void SetFocusFromPointer(const PointerEventData& e, bool moveAnchor);
    int32_t LineOf(int32_t pos) const;
    void ClampPositions();
    bool alive() const;
    void ListenToLabel(Text* label);
    void StopListeningToLabel();
    void SyncFromStored();

    std::shared_ptr<TouchScreenKeyboard> keyboard_;
    Handle<InputFieldCaret> caret_;
    Handle<Text> listenedLabel_;
    uint32_t labelVertsCallback_ = 0;
    TextGenerator generator_;        // the whole shown text laid out like the label
    TextGenerator windowGenerator_;  // the label's window of it
    mutable TextGenerator layoutGenerator_;
    std::u16string* batch_ = nullptr;  // where typed characters gather while batching_
    std::string lastComposition_;
    TextGenerationSettings measureSettings_;  // the label's, while measured_
    bool measured_ = false;
    std::u16string shownFull_;  // DisplayText of the last label update
    std::u16string originalText_;
    std::string storedSeen_;  // m_Text as last synced into text16_
    int32_t drawStart_ = 0, drawEnd_ = 0;
    double blinkStart_ = 0;
    bool allowInput_ = false;
    bool shouldActivateNextUpdate_ = false;
    bool wasCanceled_ = false;
    bool caretVisible_ = false;
    bool updateDrag_ = false;
    bool hasDoneFocusTransition_ = false;
    bool preventLabelUpdate_ = false;
    bool batching_ = false;
};

}  // namespace engine
