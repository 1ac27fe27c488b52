/*
 * Builds animator controllers from state and parameter lists or from JSON text, and writes them
 * back as JSON. Both ways in end at `Create`, which checks the whole input first and makes nothing
 * when it finds a fault; `FromJson` runs the same check beforehand so that its report names the
 * file. `Create` then gives each state its name hash, interns the event methods, puts the events
 * in time order and hands the finished object to the world. States are looked up by that hash
 * alone, so equal hashes are refused.
 */
#include "engine/animation/AnimatorController.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <nlohmann/json.hpp>
#include <unordered_set>

#include "engine/log/Report.h"
#include "engine/objects/World.h"

namespace engine {

namespace {

using Json = nlohmann::json;

// These words are the stored form: `ToJson` writes them and `TypeOfName` reads them back, so
// changing one makes controllers stored with the old word fail to load. The return after the
// switch serves a value outside the enum.
const char* TypeName(AnimatorControllerParameterType t) {
    switch (t) {
        case AnimatorControllerParameterType::Float:
            return "float";
        case AnimatorControllerParameterType::Int:
            return "int";
        case AnimatorControllerParameterType::Bool:
            return "bool";
        case AnimatorControllerParameterType::Trigger:
            return "trigger";
    }
    return "float";
}

// Compares against `TypeName`, so reading and writing share one set of spellings. The match is
// exact: "Float" gives false and leaves `t` as it was.
bool TypeOfName(const std::string& s, AnimatorControllerParameterType& t) {
    for (auto k : {AnimatorControllerParameterType::Float, AnimatorControllerParameterType::Int,
                   AnimatorControllerParameterType::Bool, AnimatorControllerParameterType::Trigger}) {
        if (s == TypeName(k)) {
            t = k;
            return true;
        }
    }
    return false;
}

// Stricter than its name: a negative value fails as well, so a length or event time that passes is
// a number from 0 up.
bool Finite(float v) {
    return std::isfinite(v) && v >= 0.0f;
}

// The first fault of a controller's states and parameters, or empty.
std::string Fault(const std::vector<AnimatorState>& states,
                  const std::vector<AnimatorControllerParameter>& params) {
    if (states.empty()) return "it has no states";
    // Hashes are compared rather than names because `FindState` knows states by hash alone. Two
    // different names with one CRC-32 are therefore refused too, with the same message; otherwise
    // the second could not be reached.
    std::unordered_set<int32_t> hashes;
    for (const AnimatorState& s : states) {
        if (s.name.empty()) return "a state has no name";
        if (!hashes.insert(AnimatorNameHash(s.name)).second)
            return "the state '" + s.name + "' is there twice";
        if (!Finite(s.length)) return "the state '" + s.name + "' has the length " + std::to_string(s.length);
        for (const AnimationEvent& e : s.events) {
            // An event at exactly the clip's end is accepted: with a length of 1.0, a time of 1.0
            // passes and 1.01 does not.
            if (!Finite(e.time) || e.time > s.length)
                return "an event of the state '" + s.name + "' has the time " + std::to_string(e.time);
            if (e.functionName.empty()) return "an event of the state '" + s.name + "' names no method";
        }
    }
    std::unordered_set<std::string> names;
    for (const AnimatorControllerParameter& p : params) {
        if (p.name.empty()) return "a parameter has no name";
        if (!names.insert(p.name).second) return "the parameter '" + p.name + "' is there twice";
    }
    return {};
}

// Keeps the JSON number's kind: 3 becomes an int32 and 3.0 a float. An integer such as 3000000000
// does not fit an int32 and becomes a float, with a float's precision. A bool, null, list or
// object gives an empty argument.
rt::Object ArgumentOf(const Json& j) {
    if (j.is_string()) return rt::Object(j.get<std::string>());
    if (j.is_number_integer()) {
        const auto v = j.get<int64_t>();
        if (v >= INT32_MIN && v <= INT32_MAX) return rt::Object(int32_t(v));
        return rt::Object(float(v));
    }
    if (j.is_number()) return rt::Object(j.get<float>());
    return {};
}

// The inverse of `ArgumentOf`. A value of another type is written as null, which reads back as no
// argument.
Json ArgumentJson(const rt::Object& o) {
    if (o.Is<std::string>()) return o.As<std::string>();
    if (o.Is<int32_t>()) return o.As<int32_t>();
    if (o.Is<float>()) return o.As<float>();
    return nullptr;
}

// A missing key is no fault and gives `fallback`. A value of another kind gives it too but sets
// `fault`, so the caller must test that afterwards: the returned number alone does not show it.
float NumberAt(const Json& j, const char* key, float fallback, std::string& fault) {
    auto it = j.find(key);
    if (it == j.end()) return fallback;
    if (!it->is_number()) {
        fault = std::string("\"") + key + "\" is no number";
        return fallback;
    }
    return it->get<float>();
}

}  // namespace

// The CRC's top bit becomes the sign, so a hash may be negative: "123456789" has the CRC
// 0xCBF43926 and gives -873187034. Names are hashed byte for byte, so upper and lower case differ.
int32_t AnimatorNameHash(std::string_view name) noexcept {
    const uLong c = crc32(0L, reinterpret_cast<const Bytef*>(name.data()), static_cast<uInt>(name.size()));
    return static_cast<int32_t>(static_cast<uint32_t>(c));
}

AnimatorController* AnimatorController::Create(std::string name, std::vector<AnimatorState> states,
                                               std::vector<AnimatorControllerParameter> parameters) {
    if (std::string fault = Fault(states, parameters); !fault.empty()) {
        ReportError("AnimatorController '{0}' refused: {1}", name, fault);
        return nullptr;
    }
    // The constructor is private, which rules out make_unique here. Until `AdoptObject` takes the
    // object over, the unique_ptr frees it if something throws.
    std::unique_ptr<AnimatorController> c(new AnimatorController(std::move(name)));
    c->states_.reserve(states.size());
    c->clips_.reserve(states.size());
    for (AnimatorState& s : states) {
        State st;
        st.nameHash = AnimatorNameHash(s.name);
        // The fallback copies `s.name`, which is moved into `st.name` further down; that move must
        // stay after this line.
        st.clip.name = s.clipName.empty() ? s.name : std::move(s.clipName);
        st.clip.length = s.length;
        st.clip.loop = s.loop;
        st.clip.events = std::move(s.events);
        for (AnimationEvent& e : st.clip.events) e.message = MessageName::Of(e.functionName);
        // The input may list events in any order, while the clip promises them sorted. The stable
        // sort keeps events of one time in the order given.
        std::stable_sort(st.clip.events.begin(), st.clip.events.end(),
                         [](const AnimationEvent& a, const AnimationEvent& b) { return a.time < b.time; });
        st.name = std::move(s.name);
        // `clips_` gets its own copy, so one index means the same clip in both lists. The copy has
        // to be made before `st` is moved away.
        c->clips_.push_back(st.clip);
        c->states_.push_back(std::move(st));
    }
    c->parameters_ = std::move(parameters);
    c->SetRuntimeTypeGetter(&rt::TypeOf<AnimatorController>);
    return static_cast<AnimatorController*>(detail::World::Get().AdoptObject(std::move(c)));
}

AnimatorController* AnimatorController::FromJson(std::string_view text, std::string_view file,
                                                 std::string name) {
    // With exceptions turned off, malformed text gives a discarded value, which is no object and
    // so meets the same refusal as a wrong root.
    const Json j = Json::parse(text, nullptr, false);
    auto refuse = [&](const std::string& why) -> AnimatorController* {
        ReportError("AnimatorController {0} refused: {1}", std::string(file), why);
        return nullptr;
    };
    if (!j.is_object()) return refuse("the text is no JSON object");
    auto st = j.find("states");
    if (st == j.end() || !st->is_array()) return refuse("\"states\" is no list");
    std::vector<AnimatorState> states;
    std::string fault;
    for (const Json& s : *st) {
        // The order of the tests matters: reading a missing key of a const object is undefined in
        // this library, so `contains` has to come before the index.
        if (!s.is_object() || !s.contains("name") || !s["name"].is_string())
            return refuse("a state is no object with a \"name\"");
        AnimatorState state;
        state.name = s["name"].get<std::string>();
        if (auto c = s.find("clip"); c != s.end()) {
            if (!c->is_object()) return refuse("the clip of '" + state.name + "' is no object");
            if (auto n = c->find("name"); n != c->end() && n->is_string())
                state.clipName = n->get<std::string>();
            // `fault` is shared by the clip and its events, a later one overwriting an earlier; it
            // is tested once per state, at the end of the loop body.
            state.length = NumberAt(*c, "length", 0.0f, fault);
            if (auto l = c->find("loop"); l != c->end()) {
                if (!l->is_boolean())
                    fault = "\"loop\" is no true or false";
                else
                    state.loop = l->get<bool>();
            }
            if (auto ev = c->find("events"); ev != c->end()) {
                if (!ev->is_array()) return refuse("the events of '" + state.name + "' are no list");
                for (const Json& e : *ev) {
                    if (!e.is_object()) return refuse("an event of '" + state.name + "' is no object");
                    AnimationEvent event;
                    event.time = NumberAt(e, "time", 0.0f, fault);
                    // A missing "function", or one that is no string, leaves the name empty, and
                    // the check after parsing refuses the controller for it.
                    if (auto f = e.find("function"); f != e.end() && f->is_string())
                        event.functionName = f->get<std::string>();
                    if (auto a = e.find("argument"); a != e.end()) event.argument = ArgumentOf(*a);
                    state.events.push_back(std::move(event));
                }
            }
        }
        if (!fault.empty()) return refuse("state '" + state.name + "': " + fault);
        states.push_back(std::move(state));
    }
    std::vector<AnimatorControllerParameter> params;
    if (auto ps = j.find("parameters"); ps != j.end()) {
        if (!ps->is_array()) return refuse("\"parameters\" is no list");
        for (const Json& p : *ps) {
            if (!p.is_object() || !p.contains("name") || !p["name"].is_string())
                return refuse("a parameter is no object with a \"name\"");
            AnimatorControllerParameter param;
            param.name = p["name"].get<std::string>();
            const std::string type =
                p.contains("type") && p["type"].is_string() ? p["type"].get<std::string>() : "";
            // A missing type arrives here as an empty string and is refused; a stored parameter
            // has no type to fall back on.
            if (!TypeOfName(type, param.type))
                return refuse("the parameter '" + param.name + "' has the type '" + type + "'");
            if (auto d = p.find("default"); d != p.end()) {
                // The value's JSON kind decides which defaults are set, not the parameter's type.
                // An integer fills both numbers, so a float parameter stored with "default": 1
                // gets 1.0.
                if (d->is_boolean())
                    param.defaultBool = d->get<bool>();
                else if (d->is_number_integer())
                    param.defaultInt = d->get<int32_t>();
                if (d->is_number()) param.defaultFloat = d->get<float>();
            }
            params.push_back(std::move(param));
        }
    }
    if (std::string f = Fault(states, params); !f.empty()) return refuse(f);
    return Create(name.empty() ? std::string(file) : std::move(name), std::move(states), std::move(params));
}

// Writes the form `FromJson` reads. Hashes and interned messages are left out, as loading makes
// them anew. A state given without a clip name is written with its own name there, filled in by
// `Create`.
std::string AnimatorController::ToJson() const {
    Json states = Json::array();
    for (const State& s : states_) {
        Json events = Json::array();
        for (const AnimationEvent& e : s.clip.events) {
            Json ev = {{"time", e.time}, {"function", e.functionName}};
            if (!e.argument.IsNull()) ev["argument"] = ArgumentJson(e.argument);
            events.push_back(std::move(ev));
        }
        states.push_back({{"name", s.name},
                          {"clip",
                           {{"name", s.clip.name},
                            {"length", s.clip.length},
                            {"loop", s.clip.loop},
                            {"events", std::move(events)}}}});
    }
    Json params = Json::array();
    for (const AnimatorControllerParameter& p : parameters_) {
        Json j = {{"name", p.name}, {"type", TypeName(p.type)}};
        switch (p.type) {
            case AnimatorControllerParameterType::Float:
                j["default"] = p.defaultFloat;
                break;
            case AnimatorControllerParameterType::Int:
                j["default"] = p.defaultInt;
                break;
            case AnimatorControllerParameterType::Bool:
                j["default"] = p.defaultBool;
                break;
            case AnimatorControllerParameterType::Trigger:
                break;
        }
        params.push_back(std::move(j));
    }
    return Json{{"states", std::move(states)}, {"parameters", std::move(params)}}.dump();
}

int32_t AnimatorController::FindState(std::string_view name) const noexcept {
    return FindState(AnimatorNameHash(name));
}

// A linear search. Hashes are unique within a controller, so the first match is the sole one.
int32_t AnimatorController::FindState(int32_t nameHash) const noexcept {
    for (size_t i = 0; i < states_.size(); ++i)
        if (states_[i].nameHash == nameHash) return static_cast<int32_t>(i);
    return -1;
}

}  // namespace engine
