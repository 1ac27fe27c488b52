/*
 * Turns a text script into a list of steps and plays them against the running UI by feeding
 * made-up touch, mouse, key and wheel input to the engine. ParseScript checks the whole text first
 * and yields either all steps or one error, so playing starts from a complete list.
 * ScriptPlayer::Step is meant to run once a frame: it hands the current step to Advance, which
 * finds its target through FindVisible or FindCellPoint and sends input through InputSource.
 * Between frames the player keeps the step's index, start time and phase, the pressed point and
 * the fingers held down; the phases rely on a frame passing between calls.
 */
#include "launcher/PlayerScript.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <utility>

#include "engine/content/Scene.h"
#include "engine/content/SceneManager.h"
#include "engine/loop/Time.h"
#include "engine/objects/RectTransform.h"
#include "engine/objects/SceneObject.h"
#include "engine/render/Camera.h"
#include "engine/system/Screen.h"
#include "engine/ui/canvas/Canvas.h"
#include "engine/ui/canvas/CanvasGroup.h"
#include "engine/ui/canvas/RectTransformUtility.h"
#include "engine/ui/events/EventSystem.h"
#include "engine/ui/textinput/InputField.h"
#include "grids/diamond/IDiamondGridBase.h"
#include "runtime/Utf16.h"

namespace launcher {

namespace {

using engine::EventModifiers;
using engine::KeyCode;

// Longest wait or sleep a script may ask for: a day.
constexpr double kMaxSeconds = 86400;
// How long `type` waits for a field to take focus (editing starts in the
// late update of the frame that selected it).
constexpr double kFocusSeconds = 2;

// Splits at each single space, so doubled, leading or trailing spaces give empty words: "click
// Ok" becomes "click", "" and "Ok". ParseLine refuses those. The result holds at least one word,
// even for an empty line.
std::vector<std::string_view> Words(std::string_view line) {
    std::vector<std::string_view> words;
    size_t start = 0;
    while (true) {
        const size_t space = line.find(' ', start);
        words.push_back(
            line.substr(start, space == std::string_view::npos ? std::string_view::npos : space - start));
        if (space == std::string_view::npos) break;
        start = space + 1;
    }
    return words;
}

// NextCodePoint moves pos on and answers bad bytes with the replacement character. That character
// may also be written in the text itself, so it counts as an error only when the bytes just read
// are not its own three-byte encoding.
bool WellFormedUtf8(std::string_view text) {
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t at = pos;
        const char32_t c = rt::NextCodePoint(text, pos);
        if (c == rt::ReplacementChar && text.substr(at, pos - at) != "\xEF\xBF\xBD") return false;
    }
    return true;
}

// The cast to unsigned matters: where char is signed, the bytes of a multi-byte UTF-8 character
// are negative and would pass as below 0x20. A tab counts as a control character, so words cannot
// be separated by tabs.
bool HasControl(std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](char ch) {
        const auto c = static_cast<unsigned char>(ch);
        return c < 0x20 || c == 0x7F;
    });
}

// The number must use up the whole word, so "5s" and "+5" are refused. from_chars also reads "inf"
// and "nan", hence the finite check. Zero passes only where the caller allows it, as sleep and
// drag do.
std::optional<double> Seconds(std::string_view word, bool zeroAllowed) {
    double v = 0;
    const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), v);
    if (ec != std::errc() || end != word.data() + word.size() || !std::isfinite(v)) return std::nullopt;
    if (v < 0 || (v == 0 && !zeroAllowed) || v > kMaxSeconds) return std::nullopt;
    return v;
}

// A screen coordinate: a finite number within a million pixels.
std::optional<float> Coordinate(std::string_view word) {
    double v = 0;
    const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), v);
    // Only the size is limited: a negative point or one beyond the window passes, so a drag may
    // start or end off the screen.
    if (ec != std::errc() || end != word.data() + word.size() || !std::isfinite(v) || std::abs(v) > 1e6)
        return std::nullopt;
    return float(v);
}

// Reading "3.5" stops at the dot and is refused, as is a number too large for 32 bits. Negative
// numbers pass here and are turned down later by FindCellPoint's range check.
std::optional<int32_t> WholeNumber(std::string_view word) {
    int32_t v = 0;
    const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), v);
    if (ec != std::errc() || end != word.data() + word.size()) return std::nullopt;
    return v;
}

// Names are matched with exact case. A single capital letter maps by its distance from 'A', which
// relies on the letter key codes being the lower-case character codes: "C" gives 'a' + 2, which is
// 'c'. A lower-case "c" is refused.
std::optional<KeyCode> KeyByName(std::string_view name) {
    static const std::pair<std::string_view, KeyCode> keys[] = {
        {"Return", KeyCode::Return},    {"Backspace", KeyCode::Backspace}, {"Tab", KeyCode::Tab},
        {"Escape", KeyCode::Escape},    {"Delete", KeyCode::Delete},       {"Left", KeyCode::LeftArrow},
        {"Right", KeyCode::RightArrow}, {"Home", KeyCode::Home},           {"End", KeyCode::End},
        {"Up", KeyCode::UpArrow},       {"Down", KeyCode::DownArrow},      {"Space", KeyCode::Space},
    };
    for (const auto& [n, code] : keys)
        if (n == name) return code;
    if (name.size() == 1 && name[0] >= 'A' && name[0] <= 'Z') return KeyCode('a' + (name[0] - 'A'));
    return std::nullopt;
}

// The optional SECONDS after a waiting step's first word (the default wait without it).
std::optional<std::string> WaitSeconds(const std::vector<std::string_view>& w, ScriptStep& step) {
    // The default is set first so that it stands when SECONDS is left out. The words are the
    // command, the name and then SECONDS, so fewer than three means none was given; click, limited
    // to one argument, ends here with the default.
    step.seconds = kDefaultWaitSeconds;
    if (w.size() < 3) return std::nullopt;
    const auto s = Seconds(w[2], false);
    if (!s) return "SECONDS must be a number above 0 and at most 86400";
    step.seconds = *s;
    return std::nullopt;
}

// One line's step, or the reason it does not parse. The reasons never quote
// a `type` line's text.
std::optional<std::string> ParseLine(std::string_view line, ScriptStep& step) {
    using Kind = ScriptStep::Kind;
    // Checked before the command is looked at, so a type line's text is covered as well.
    if (!WellFormedUtf8(line)) return "the line is not well-formed UTF-8";
    // Handled before the line is split into words, because the text is kept exactly, spaces
    // included: "type  a b " types " a b ". The control check is made on the text alone.
    if (line.substr(0, 5) == "type ") {
        step.kind = Kind::Type;
        step.text = std::string(line.substr(5));
        if (step.text.empty()) return "type needs a text after \"type \"";
        if (HasControl(step.text)) return "type's text holds a control character";
        return std::nullopt;
    }
    if (HasControl(line)) return "the line holds a control character";
    const std::vector<std::string_view> w = Words(line);
    // Besides catching stray spaces, this ensures that each word has at least one character, which
    // the front() and back() calls on names below depend on.
    if (std::find(w.begin(), w.end(), std::string_view()) != w.end())
        return "empty word (words are split on single spaces)";
    const std::string_view cmd = w[0];
    const size_t args = w.size() - 1;
    if (cmd == "wait" || cmd == "waitgone" || cmd == "click") {
        step.kind = cmd == "wait" ? Kind::Wait : cmd == "waitgone" ? Kind::WaitGone : Kind::Click;
        const size_t most = cmd == "click" ? 1 : 2;
        if (args < 1 || args > most)
            return std::string(cmd) + (most == 1 ? " takes one NAME" : " takes NAME and optional SECONDS");
        step.name = std::string(w[1]);
        // Without this check "/Ok" would match like plain "Ok", since PathEndsWith stops once
        // nothing is left before the slash; a leading slash does not mean a root.
        if (step.name.front() == '/' || step.name.back() == '/' || step.name.find("//") != std::string::npos)
            return "NAME has an empty path part";
        return WaitSeconds(w, step);
    }
    if (cmd == "waitfile") {
        step.kind = Kind::WaitFile;
        if (args < 1 || args > 2) return "waitfile takes PATH and optional SECONDS";
        step.name = std::string(w[1]);
        return WaitSeconds(w, step);
    }
    if (cmd == "sleep") {
        step.kind = Kind::Sleep;
        if (args != 1) return "sleep takes SECONDS";
        const auto s = Seconds(w[1], true);
        if (!s) return "SECONDS must be a number from 0 to 86400";
        step.seconds = *s;
        return std::nullopt;
    }
    if (cmd == "key") {
        step.kind = Kind::Key;
        if (args != 1) return "key takes one KEY";
        std::string_view k = w[1];
        step.keyText = std::string(k);
        // Takes modifiers off the front one at a time: "Ctrl+Shift+A" gives Ctrl, then Shift, and
        // leaves "A" as the key. "Ctrl+" leaves an empty name, which KeyByName refuses.
        while (true) {
            const size_t plus = k.find('+');
            if (plus == std::string_view::npos) break;
            const std::string_view mod = k.substr(0, plus);
            const EventModifiers m = mod == "Ctrl"    ? EventModifiers::Control
                                     : mod == "Shift" ? EventModifiers::Shift
                                                      : EventModifiers::None;
            // None doubles as the mark for a modifier that was not recognised, so a new modifier
            // must be added to the choice above to get past here.
            if (m == EventModifiers::None)
                return "unknown modifier \"" + std::string(mod) + "\" (Ctrl or Shift)";
            if ((step.modifiers & m) != EventModifiers::None)
                return "modifier \"" + std::string(mod) + "\" twice";
            step.modifiers = step.modifiers | m;
            k = k.substr(plus + 1);
        }
        const auto code = KeyByName(k);
        if (!code) return "unknown key \"" + std::string(k) + "\"";
        step.key = *code;
        return std::nullopt;
    }
    if (cmd == "tapcell") {
        step.kind = Kind::TapCell;
        if (args != 3) return "tapcell takes NAME X Y";
        step.name = std::string(w[1]);
        if (step.name.front() == '/' || step.name.back() == '/' || step.name.find("//") != std::string::npos)
            return "NAME has an empty path part";
        const auto x = WholeNumber(w[2]), y = WholeNumber(w[3]);
        if (!x || !y) return "tapcell's X and Y must be whole numbers";
        step.cell = {*x, *y};
        // The line takes no SECONDS of its own; the default limits how long Advance waits for the
        // grid to appear.
        step.seconds = kDefaultWaitSeconds;
        return std::nullopt;
    }
    if (cmd == "drag") {
        step.kind = Kind::Drag;
        if (args != 5) return "drag takes X1 Y1 X2 Y2 SECONDS";
        const auto x1 = Coordinate(w[1]), y1 = Coordinate(w[2]), x2 = Coordinate(w[3]), y2 = Coordinate(w[4]);
        if (!x1 || !y1 || !x2 || !y2) return "drag's points must be finite numbers of pixels";
        // Zero is allowed here: the drag then jumps to its end in a single move.
        const auto sec = Seconds(w[5], true);
        if (!sec) return "SECONDS must be a number from 0 to 86400";
        step.from = {*x1, *y1};
        step.to = {*x2, *y2};
        step.seconds = *sec;
        return std::nullopt;
    }
    if (cmd == "zoom") {
        step.kind = Kind::Zoom;
        if (args != 1) return "zoom takes FACTOR";
        double f = 0;
        const auto [end, ec] = std::from_chars(w[1].data(), w[1].data() + w[1].size(), f);
        // The lower bound keeps the factor above zero, so the two fingers of the zoom neither meet
        // nor change sides.
        if (ec != std::errc() || end != w[1].data() + w[1].size() || !std::isfinite(f) || f < 1.0 / 16 ||
            f > 16)
            return "FACTOR must be a number from 1/16 to 16";
        step.factor = f;
        return std::nullopt;
    }
    if (cmd == "scroll") {
        step.kind = Kind::Scroll;
        if (args != 2) return "scroll takes NAME AMOUNT";
        step.name = std::string(w[1]);
        if (step.name.front() == '/' || step.name.back() == '/' || step.name.find("//") != std::string::npos)
            return "NAME has an empty path part";
        const auto a = Coordinate(w[2]);
        // Coordinate would let through up to a million, so the tighter limit is applied here. Zero
        // is refused because it would turn nothing.
        if (!a || *a == 0 || std::abs(*a) > 100000)
            return "scroll's AMOUNT must be a number other than 0 within 100000";
        step.amount = *a;
        step.seconds = kDefaultWaitSeconds;
        return std::nullopt;
    }
    // Reached by the bare word "type" with no space after it; with the space, the branch at the
    // top has already answered.
    if (cmd == "type") return "type needs a text after \"type \"";
    // The word is not quoted: a mistyped `type` line would show its text.
    return std::string(
        "unknown command (wait, waitgone, click, type, key, sleep, waitfile, tapcell, drag, zoom or scroll)");
}

// ---- finding objects

// An object's name against a name of the script: a copy made from a
// template ("GeneralDialog(Clone)") answers to the template's name too, so
// scripts can use the names the templates give.
bool NameIs(const engine::Transform* t, std::string_view name) {
    // Exactly one "(Clone)" is accepted after the name: "Dialog" matches "Dialog(Clone)" but not
    // "Dialog(Clone)(Clone)". The size comparison comes first so that the later compare starts
    // within the string.
    const std::string& own = t->name();
    if (own == name) return true;
    constexpr std::string_view kClone = "(Clone)";
    return own.size() == name.size() + kClone.size() && own.compare(0, name.size(), name) == 0 &&
           own.compare(name.size(), kClone.size(), kClone) == 0;
}

// The parts must be direct parent and child, but the path may start anywhere in the tree:
// "Shop/Buy" matches Buy under Main/Shop, yet not Buy under Shop/Panel.
bool PathEndsWith(const engine::Transform* t, std::string_view path) {
    // Compares the path's parts from the last, walking up the parents.
    while (!path.empty()) {
        // The parents ran out while parts of the path were still unmatched.
        if (!t) return false;
        const size_t slash = path.rfind('/');
        const std::string_view part = slash == std::string_view::npos ? path : path.substr(slash + 1);
        if (!NameIs(t, part)) return false;
        path = slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
        t = t->parent();
    }
    return true;
}

bool Matches(const engine::Transform* t, std::string_view name) {
    if (name.find('/') == std::string_view::npos) return NameIs(t, name);
    return PathEndsWith(t, name);
}

// The roots to search, in order: every loaded scene's, then the kept
// objects'. Roots of canvases in neither (objects made before any scene
// loaded) come last.
std::vector<engine::Transform*> SearchRoots() {
    std::vector<engine::Transform*> roots;
    for (int i = 0; i < engine::SceneManager::sceneCount(); ++i)
        for (engine::SceneObject* go : engine::SceneManager::GetSceneAt(i).GetRootObjects())
            roots.push_back(go->transform());
    // The kept objects share a scene that is reached here through the first canvas found among
    // them, and all its roots are added at once; the flag stops later canvases from doing it
    // again. Kept objects without a canvas lose nothing by this, since VisibleCentre demands a
    // canvas.
    bool keptAdded = false;
    for (engine::Canvas* c : engine::FindObjectsOfType<engine::Canvas>(true)) {
        engine::Transform* root = c->transform()->root();
        // Several canvases can share a root, and most roots of loaded scenes are listed already;
        // skipping them keeps a tree from being searched twice.
        if (std::find(roots.begin(), roots.end(), root) != roots.end()) continue;
        if (root->sceneObject()->dontDestroyOnLoad()) {
            if (keptAdded) continue;
            keptAdded = true;
            for (engine::SceneObject* go : root->sceneObject()->scene().GetRootObjects())
                if (std::find(roots.begin(), roots.end(), go->transform()) == roots.end())
                    roots.push_back(go->transform());
        } else {
            roots.push_back(root);
        }
    }
    return roots;
}

// Visible means active, under enabled canvases, not fully transparent, and with its centre on the
// screen. Objects drawn on top play no part. The point returned is in screen pixels, ready to be
// pressed.
std::optional<engine::Vector2> VisibleCentre(engine::Transform* t) {
    using namespace engine;
    SceneObject* go = t->sceneObject();
    if (!go->activeInHierarchy()) return std::nullopt;
    auto* rect = dynamic_cast<RectTransform*>(t);
    if (!rect) return std::nullopt;
    Canvas* nearest = nullptr;
    // Goes on to the top rather than stopping at the nearest canvas, because a disabled canvas
    // further up rules the object out as well.
    for (const Transform* p = t; p; p = p->parent()) {
        if (auto* c = p->sceneObject()->GetComponent<Canvas>()) {
            if (!c->enabled()) return std::nullopt;
            if (!nearest) nearest = c;
        }
    }
    if (!nearest) return std::nullopt;
    if (CanvasGroup::GetInheritedAlpha(t) <= 0) return std::nullopt;
    // Corners 0 and 2 are diagonally opposite, so their average is the centre even of a rotated
    // rectangle.
    const auto corners = GetWorldCorners(rect);
    const Vector3 mid = (corners[0] + corners[2]) * 0.5f;
    Vector2 screen(mid.x, mid.y);
    const Canvas* root = nearest->rootCanvas();
    const RenderMode mode = root ? root->renderMode() : RenderMode::ScreenSpaceOverlay;
    // On an overlay canvas world positions already are pixels, so no camera is involved. A missing
    // root canvas is treated as overlay, which is why root can be used without a null check inside
    // this branch.
    if (mode != RenderMode::ScreenSpaceOverlay) {
        const Camera* cam = root->worldCamera();
        // A world-space canvas without its own camera is judged by the main one. A camera-space
        // canvas without a camera skips the conversion and is handled like an overlay.
        if (!cam && mode == RenderMode::WorldSpace) cam = Camera::main();
        if (cam) {
            // A camera that does not draw shows nothing; nor does it show
            // what lies outside its clip planes (hidden panels are pushed
            // far along z).
            if (!cam->isActiveAndEnabled()) return std::nullopt;
            const Vector3 p = cam->WorldToScreenPoint(mid);
            // Written as a negated range so that a depth that is not a number is refused too.
            if (!(p.z >= cam->nearClipPlane() && p.z <= cam->farClipPlane())) return std::nullopt;
            screen = Vector2(p.x, p.y);
        } else if (mode == RenderMode::WorldSpace) {
            return std::nullopt;
        }
    }
    if (!std::isfinite(screen.x) || !std::isfinite(screen.y)) return std::nullopt;
    // The right and top edges are exclusive: at a width of 1280, x = 1279.5 passes and 1280 does
    // not. Only the centre counts, so an object partly off the screen can still pass.
    if (screen.x < 0 || screen.y < 0 || screen.x >= float(Screen::width()) ||
        screen.y >= float(Screen::height()))
        return std::nullopt;
    return screen;
}

// Searches depth first, a parent before its children, and fills out only on success. A match that
// is not visible does not end the search: its children and the objects after it are still tried,
// so a hidden namesake does not mask a visible one.
bool FindIn(engine::Transform* t, std::string_view name, VisibleObject& out) {
    if (!t->sceneObject()->activeInHierarchy()) return false;  // nothing below is visible either
    if (Matches(t, name)) {
        if (auto centre = VisibleCentre(t)) {
            out = {t->sceneObject(), *centre};
            return true;
        }
    }
    for (engine::Transform* c : t->children())
        if (FindIn(c, name, out)) return true;
    return false;
}

// Being selected is not enough: the field must also be in editing state, which comes later than
// the selection.
engine::InputField* FocusedField() {
    engine::EventSystem* es = engine::EventSystem::current();
    engine::SceneObject* selected = es ? es->currentSelectedGameObject() : nullptr;
    auto* field = selected ? selected->GetComponent<engine::InputField>() : nullptr;
    return field && field->isFocused() ? field : nullptr;
}

// Gives up to six significant digits without trailing zeros: 2.5 stays "2.5", 10.0 becomes "10",
// and a coordinate of 1000000 reads "1e+06". It serves messages only; the steps keep their full
// values.
std::string SecondsText(double s) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", s);
    return text;
}

}  // namespace

// Rebuilds the line for the player's printout. A wait equal to the default is left out, even if
// the script spelled it out.
std::string ScriptStep::Describe() const {
    switch (kind) {
        case Kind::Wait:
            return "wait " + name + (seconds != kDefaultWaitSeconds ? " " + SecondsText(seconds) : "");
        case Kind::WaitGone:
            return "waitgone " + name + (seconds != kDefaultWaitSeconds ? " " + SecondsText(seconds) : "");
        case Kind::Click:
            return "click " + name;
        case Kind::Type:
            // The text may be private, so neither the printout nor the parse errors repeat it.
            return "type (hidden)";
        case Kind::Key:
            return "key " + keyText;
        case Kind::Sleep:
            return "sleep " + SecondsText(seconds);
        case Kind::TapCell:
            return "tapcell " + name + " " + std::to_string(cell.x) + " " + std::to_string(cell.y);
        case Kind::Drag:
            return "drag " + SecondsText(from.x) + " " + SecondsText(from.y) + " " + SecondsText(to.x) + " " +
                   SecondsText(to.y) + " " + SecondsText(seconds);
        case Kind::Zoom:
            return "zoom " + SecondsText(factor);
        case Kind::WaitFile:
            return "waitfile " + name + (seconds != kDefaultWaitSeconds ? " " + SecondsText(seconds) : "");
        case Kind::Scroll:
            return "scroll " + name + " " + SecondsText(amount);
    }
    return {};
}

ParsedScript ParseScript(std::string_view text) {
    ParsedScript out;
    if (text.size() > kMaxScriptBytes) {
        out.error = ScriptError{0, "the script is larger than 1 MiB"};
        return out;
    }
    int number = 0;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        // The last line may lack a newline; start then lands one past the end and the loop stops.
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        // Counted before blank lines and comments are skipped, so that reported numbers agree with
        // a text editor.
        ++number;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // A comment needs its '#' in the first column: " # note" goes on to ParseLine and fails on
        // the empty word before the '#'. Skipped lines are not checked for UTF-8 or control
        // characters.
        if (line.find_first_not_of(" \t") == std::string_view::npos || line.front() == '#') continue;
        ScriptStep step;
        step.line = number;
        if (auto reason = ParseLine(line, step)) {
            out.steps.clear();
            out.error = ScriptError{number, std::move(*reason)};
            return out;
        }
        out.steps.push_back(std::move(step));
    }
    return out;
}

// Returns the first visible match in the order of SearchRoots. The roots are gathered anew on each
// call, so objects created or destroyed between frames are taken into account.
std::optional<VisibleObject> FindVisible(std::string_view name) {
    VisibleObject found;
    for (engine::Transform* root : SearchRoots())
        if (FindIn(root, name, found)) return found;
    return std::nullopt;
}

// There are three outcomes: found unset means no usable grid yet, and the caller may try again;
// found set without a screen point means the grid exists but the cell cannot be tapped; a screen
// point means success. The first two carry a reason.
CellPoint FindCellPoint(std::string_view name, engine::Vector2Int cell) {
    CellPoint out;
    // Grids live in the scene (not under canvases): every active one, in creation order.
    BF::IDiamondGridBase* grid = nullptr;
    // Only the first match is considered; if its cells are not made yet, a later grid of the same
    // name is not tried instead.
    for (BF::IDiamondGridBase* g : engine::FindObjectsOfType<BF::IDiamondGridBase>(false))
        if (g->sceneObject()->activeInHierarchy() && Matches(g->transform(), name)) {
            grid = g;
            break;
        }
    if (!grid) {
        out.reason = "no active object \"" + std::string(name) + "\" with a diamond grid";
        return out;
    }
    // A grid whose cells are still to be made (its map loading) may get them.
    BF::IDiamondData* data = grid->grid_data();
    rt::Ref<BF::IDiamondGrid> layer = data && data->Count() > 0 ? data->GetGridByType(0) : nullptr;
    if (!layer || layer->xCount <= 0 || layer->yCount <= 0) {
        out.reason = "the grid on \"" + std::string(name) + "\" has no cells";
        return out;
    }
    // From here on a failure is final for the caller: Advance fails the step at once instead of
    // waiting, also for a missing camera or a cell off the screen.
    out.found = true;
    // Cells count from 0, so a 10 x 10 grid accepts 9 and refuses 10.
    if (cell.x < 0 || cell.y < 0 || cell.x >= layer->xCount || cell.y >= layer->yCount) {
        out.reason = "cell (" + std::to_string(cell.x) + ", " + std::to_string(cell.y) + ") is outside the " +
                     std::to_string(layer->xCount) + " x " + std::to_string(layer->yCount) + " grid on \"" +
                     std::string(name) + "\"";
        return out;
    }
    engine::Camera* cam = engine::Camera::main();
    if (!cam || !cam->isActiveAndEnabled()) {
        out.reason = "no main camera shows the grid";
        return out;
    }
    // The cell's centre: halfway between its near and far corners.
    const engine::Vector3 centre =
        (grid->toWorldPos(cell.x, cell.y, 0) + grid->toWorldPos(cell.x + 1, cell.y + 1, 0)) * 0.5f;
    const engine::Vector3 p = cam->WorldToScreenPoint(centre);
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || p.x < 0 || p.y < 0 ||
        p.x >= float(engine::Screen::width()) || p.y >= float(engine::Screen::height())) {
        out.reason =
            "cell (" + std::to_string(cell.x) + ", " + std::to_string(cell.y) + ") is off the screen";
        return out;
    }
    out.screen = engine::Vector2(p.x, p.y);
    return out;
}

// ---- the player

ScriptPlayer::ScriptPlayer(std::vector<ScriptStep> steps, Print print)
    : steps_(std::move(steps)), print_(std::move(print)) {
    // Step reads steps_[index_] while the state is Running, so an empty script must be done from
    // the start.
    if (steps_.empty()) state_ = State::Done;
}

// Runs as many steps as can finish in this frame. When a wait succeeds, a click after it presses
// in the same call, releases on the next and ends on the one after. The loop stops when a step
// needs another frame, when one fails, or after the last.
ScriptPlayer::State ScriptPlayer::Step() {
    while (state_ == State::Running) {
        const ScriptStep& s = steps_[index_];
        const double now = engine::Time::realtimeSinceStartupAsDouble();
        if (!started_) {
            // Set once per step, so its line is printed once and its time limit runs from its
            // first frame, not from the start of the script.
            started_ = true;
            since_ = now;
            phase_ = 0;
            if (print_) print_("player: line " + std::to_string(s.line) + " " + s.Describe());
        }
        // False covers both "not finished" and "failed"; in the second case Fail has already
        // changed the state, which is then returned below.
        if (!Advance(s, now)) break;
        started_ = false;
        if (++index_ == steps_.size()) state_ = State::Done;
    }
    return state_;
}

// Only records the outcome. The caller must still return false from Advance, or Step would move on
// to the next step and could overwrite the failure with Done.
void ScriptPlayer::Fail(const ScriptStep& s, std::string reason) {
    state_ = State::Failed;
    failure_ = "player line " + std::to_string(s.line) + ": " + std::move(reason);
}

// Does one frame's share of a step. True means the step is over and the next may start in this
// same frame; false means call again next frame, or that Fail was called. Steps that span frames
// keep their place in phase_, which Step resets to 0.
bool ScriptPlayer::Advance(const ScriptStep& s, double now) {
    using Kind = ScriptStep::Kind;
    using engine::InputSource;
    const double elapsed = now - since_;
    switch (s.kind) {
        case Kind::Wait:
            // Looked for before the time is checked, so an object that appears on the very last
            // frame still counts.
            if (FindVisible(s.name)) return true;
            if (elapsed >= s.seconds)
                Fail(s, "\"" + s.name + "\" not visible after " + SecondsText(s.seconds) + " s");
            return false;
        case Kind::WaitGone:
            // An object that has not appeared yet counts as gone too, so a script that expects it
            // to come first needs a wait before this step.
            if (!FindVisible(s.name)) return true;
            if (elapsed >= s.seconds)
                Fail(s, "\"" + s.name + "\" still visible after " + SecondsText(s.seconds) + " s");
            return false;
        case Kind::Click:
        case Kind::TapCell: {
            // A scene tap also drives the mouse: the scene camera and its
            // clicks read button 0 and the pointer.
            const bool mouse = s.kind == Kind::TapCell;
            if (phase_ == 0) {
                if (s.kind == Kind::TapCell) {
                    const CellPoint cp = FindCellPoint(s.name, s.cell);
                    if (!cp.screen) {
                        // A missing object may still come (a scene loading); a bad cell never will.
                        if (cp.found || elapsed >= s.seconds)
                            Fail(s, cp.found ? cp.reason
                                             : cp.reason + " after " + SecondsText(s.seconds) + " s");
                        return false;
                    }
                    at_ = *cp.screen;
                } else {
                    const auto found = FindVisible(s.name);
                    if (!found) {
                        if (elapsed >= s.seconds)
                            Fail(s, "\"" + s.name + "\" not visible after " + SecondsText(s.seconds) + " s");
                        return false;
                    }
                    // The point is remembered so that the release lands where the press did, even
                    // if the object moves or disappears in between.
                    at_ = found->centre;
                }
                InputSource::TouchSupported(true);
                Touches(engine::TouchPhase::Began, {at_}, mouse);
                phase_ = 1;
                return false;
            }
            if (phase_ == 1) {
                Touches(engine::TouchPhase::Ended, {at_}, mouse);
                phase_ = 2;
                return false;
            }
            return true;  // the release frame has run
        }
        case Kind::Type:
            // Must come before the focus check: the field may lose focus after receiving the text,
            // and the finished step would then wait and fail.
            if (phase_ == 1) return true;
            if (!FocusedField()) {
                if (elapsed >= kFocusSeconds) Fail(s, "no input field has focus");
                return false;
            }
            // The whole text is handed over at once; returning false then leaves a frame for it to
            // be handled before the next step begins.
            InputSource::TypeText(s.text);
            phase_ = 1;
            return false;
        case Kind::Key: {
            const bool ctrl = (s.modifiers & engine::EventModifiers::Control) != engine::EventModifiers::None;
            const bool shift = (s.modifiers & engine::EventModifiers::Shift) != engine::EventModifiers::None;
            if (phase_ == 0) {
                // Modifiers go down before the key and come up after it, so the key is seen with
                // them held. For Ctrl+A this frame sends Control and A down, and the next sends A
                // up and then Control up.
                if (ctrl) InputSource::KeyDown(KeyCode::LeftControl);
                if (shift) InputSource::KeyDown(KeyCode::LeftShift);
                InputSource::KeyDown(s.key);
                phase_ = 1;
                return false;
            }
            InputSource::KeyUp(s.key);
            if (shift) InputSource::KeyUp(KeyCode::LeftShift);
            if (ctrl) InputSource::KeyUp(KeyCode::LeftControl);
            return true;
        }
        case Kind::Sleep:
            // With 0 seconds this is true at once, and the next step starts in the same frame.
            return elapsed >= s.seconds;
        case Kind::WaitFile: {
            std::error_code ec;
            // The error_code form does not throw: a lookup that fails counts as not there yet and
            // is retried until the time is up. A directory of that name satisfies the step as
            // well.
            if (std::filesystem::exists(s.name, ec)) return true;
            if (elapsed >= s.seconds)
                Fail(s, "the file " + s.name + " does not exist after " + SecondsText(s.seconds) + " s");
            return false;
        }
        case Kind::Drag: {
            // Down at the start; moved every frame by the time passed; up at
            // the end the frame after the last move.
            if (phase_ == 0) {
                InputSource::TouchSupported(true);
                Touches(engine::TouchPhase::Began, {s.from}, true);
                phase_ = 1;
                return false;
            }
            if (phase_ == 1) {
                // The share of the way covered, held at 1 so that a late frame does not overshoot.
                // Half a second into a 2 second drag from x = 100 to x = 300, t is 0.25 and the
                // finger is at 150. Zero seconds gives 1 directly, which avoids dividing by zero.
                const double t = s.seconds > 0 ? std::min(1.0, elapsed / s.seconds) : 1.0;
                Touches(engine::TouchPhase::Moved, {s.from + (s.to - s.from) * float(t)}, true);
                if (t >= 1) phase_ = 2;
                return false;
            }
            if (phase_ == 2) {
                Touches(engine::TouchPhase::Ended, {s.to}, true);
                phase_ = 3;
                return false;
            }
            return true;
        }
        case Kind::Scroll: {
            // The pointer over the view and the wheel turned for one frame;
            // the step ends once that frame has run.
            if (phase_ == 1) return true;
            const auto found = FindVisible(s.name);
            if (!found) {
                if (elapsed >= s.seconds)
                    Fail(s, "\"" + s.name + "\" not visible after " + SecondsText(s.seconds) + " s");
                return false;
            }
            // The pointer is placed first so that the wheel turns over the object just found.
            InputSource::MouseMove(found->centre);
            InputSource::Scroll({0, s.amount});
            phase_ = 1;
            return false;
        }
        case Kind::Zoom: {
            constexpr double kZoomSeconds = 0.25;
            const engine::Vector2 c(float(engine::Screen::width()) * 0.5f,
                                    float(engine::Screen::height()) * 0.5f);
            // The fingers start a quarter of the screen height apart, level with each other around
            // the centre. At a height of 1080 that is 270 pixels, and a factor of 2 ends at 540.
            const float start = float(engine::Screen::height()) * 0.25f;
            const auto fingers = [&](float spread) {
                return std::vector<engine::Vector2>{c - engine::Vector2(spread * 0.5f, 0),
                                                    c + engine::Vector2(spread * 0.5f, 0)};
            };
            if (phase_ == 0) {
                InputSource::TouchSupported(true);
                Touches(engine::TouchPhase::Began, fingers(start), false);
                phase_ = 1;
                return false;
            }
            if (phase_ == 1) {
                const double t = std::min(1.0, elapsed / kZoomSeconds);
                // The spread grows evenly with time: halfway through a zoom by 2 it is 1.5 times
                // the start, so 270 has become 405. A factor below 1 brings the fingers together
                // in the same way.
                Touches(engine::TouchPhase::Moved, fingers(float(start * (1 + (s.factor - 1) * t))), false);
                if (t >= 1) phase_ = 2;
                return false;
            }
            if (phase_ == 2) {
                // Lifts the fingers at the final spread, so the release adds no further zoom.
                Touches(engine::TouchPhase::Ended, fingers(float(start * s.factor)), false);
                phase_ = 3;
                return false;
            }
            return true;
        }
    }
    return true;
}

// Sends the full set of fingers for one frame. A finger's id is its place in the list, so callers
// must keep the same order from Began to Ended. With mouse set, the pointer and button 0 follow
// the first finger as well.
void ScriptPlayer::Touches(engine::TouchPhase phase, std::vector<engine::Vector2> at, bool mouse) {
    using engine::InputSource;
    if (mouse && !at.empty()) {
        // The pointer moves before the button changes, so the press or release happens at the new
        // point.
        InputSource::MouseMove(at[0]);
        if (phase == engine::TouchPhase::Began) InputSource::MouseButton(0, true);
        if (phase == engine::TouchPhase::Ended) InputSource::MouseButton(0, false);
    }
    std::vector<engine::Touch> touches(at.size());
    for (size_t i = 0; i < at.size(); ++i) {
        engine::Touch& t = touches[i];
        t.fingerId = int32_t(i);
        t.tapCount = 1;
        t.phase = phase;
        t.position = t.rawPosition = at[i];
        // Movement is measured from the previous frame's position: a finger going from x = 100 to
        // 150 reports 50. A new press has no earlier position, so its movement stays at the
        // default.
        if (phase != engine::TouchPhase::Began && i < held_.size())
            t.deltaPosition = at[i] - held_[i].position;
    }
    // Must be copied before the list is moved away on the next statement. After a release nothing
    // is held, so the next press does not measure from old positions.
    held_ = phase == engine::TouchPhase::Ended ? std::vector<engine::Touch>() : touches;
    InputSource::SetTouches(std::move(touches));
}

}  // namespace launcher
