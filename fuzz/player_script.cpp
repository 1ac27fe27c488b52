// The launcher's player script: any bytes give the steps or the first line
// that does not parse, never a crash. Steps keep their lines in order, and a
// typed text never shows in a step's description.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "FuzzCheck.h"
#include "launcher/PlayerScript.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const launcher::ParsedScript parsed = launcher::ParseScript(text);
    const auto lines = static_cast<int>(std::count(text.begin(), text.end(), '\n')) + 1;
    if (parsed.error) {
        fuzz::Check(parsed.steps.empty());
        fuzz::Check(parsed.error->line >= 0 && parsed.error->line <= lines);
        fuzz::Check(!parsed.error->reason.empty());
        return 0;
    }
    int last = 0;
    for (const launcher::ScriptStep& s : parsed.steps) {
        fuzz::Check(s.line > last && s.line <= lines);
        last = s.line;
        if (s.kind == launcher::ScriptStep::Kind::Type) {
            fuzz::Check(!s.text.empty());
            fuzz::Check(s.Describe() == "type (hidden)");
        } else {
            fuzz::Check(s.text.empty());
        }
        if (s.kind == launcher::ScriptStep::Kind::Sleep) fuzz::Check(s.seconds >= 0);
        else if (s.kind != launcher::ScriptStep::Kind::Key && s.kind != launcher::ScriptStep::Kind::Type)
            fuzz::Check(s.seconds > 0 && !s.name.empty());
    }
    return 0;
}
