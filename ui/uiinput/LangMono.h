#pragma once
// Translates texts placed in the editor into the current language when the
// component is created (nothing happens while the default language is
// current). Each entry of objs is handled by its kind:
// - a UI text: its text through Lang::To;
// - a state switcher: every state value string of every element;
// - a drop-down: the text of every option, then the options set again
//   (which refreshes its caption);
// - a UISamplePanelButton: its btnName, then its label written again;
// - anything else, a null or destroyed entry too: the OnLangTo hook, when set.
// A hook that throws is logged and the walk goes on. Main thread only.
#include "engine/objects/Component.h"
#include "engine/objects/Object.h"
#include "runtime/Collections.h"
#include "runtime/Delegate.h"

namespace BF {

class LangMono : public engine::Behaviour {
public:
    // Stored.
    rt::ArrayOf<engine::Handle<engine::Object>> objs;

    // Called with each entry of another kind (a handle to the object, null
    // for an empty entry); set by the host.
    static inline rt::Ref<rt::Delegate> OnLangTo;

    void Set();

protected:
    void Awake() override;
};

}  // namespace BF
