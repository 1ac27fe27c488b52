#pragma once
// An animator controller: the states of one layer, each playing one clip,
// and the parameters an animator keeps for it. Clips have a name, a length,
// a loop flag and animation events (a time, the name of the method to call
// on the animator's object and an optional argument); they animate no
// properties. The first state is the default state.
//
// Stored form (".controller" assets, JSON):
//   {"states": [{"name": "Idle",
//                "clip": {"name": "idle", "length": 1.0, "loop": true,
//                         "events": [{"time": 0.3, "function": "OnStep", "argument": "left"}]}}],
//    "parameters": [{"name": "speed", "type": "float", "default": 1.0},
//                   {"name": "count", "type": "int"}, {"name": "jump", "type": "trigger"}]}
// A state without "clip" plays a clip of its own name, length 0. "argument"
// may be a string, an integer or a number; without it the method gets none.
//
// A controller is checked whole when made: no states, two states of one name
// (or one hash), a length or event time that is negative or not finite, an
// event past its clip's end or without a method name, a parameter of an
// unknown type or a repeated one refuse it (reported naming the file and the
// fault; nothing is made).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/objects/Message.h"
#include "engine/objects/Object.h"
#include "runtime/Object.h"

namespace engine {

// The hash of a state or parameter name: CRC-32 of its UTF-8 bytes, as int32.
int32_t AnimatorNameHash(std::string_view name) noexcept;

struct AnimationEvent {
    float time = 0.0f;  // seconds into the clip
    std::string functionName;
    rt::Object argument;  // none, a string, an int32 or a float
    MessageName message;  // functionName interned when the controller is made
};

struct AnimationClip {
    std::string name;
    float length = 0.0f;  // seconds
    bool loop = false;
    std::vector<AnimationEvent> events;  // sorted by time
};

// One state of the layer; `name` and `clip` as stored, `nameHash` made.
struct AnimatorState {
    AnimatorState() = default;
    AnimatorState(std::string name, float length = 0.0f, bool loop = false,
                  std::vector<AnimationEvent> events = {}, std::string clipName = {})
        : name(std::move(name)),
          length(length),
          loop(loop),
          events(std::move(events)),
          clipName(std::move(clipName)) {}
    std::string name;
    float length = 0.0f;  // the clip's length, seconds
    bool loop = false;
    std::vector<AnimationEvent> events;
    std::string clipName;  // empty: the state's name
};

enum class AnimatorControllerParameterType : uint8_t { Float, Int, Bool, Trigger };

struct AnimatorControllerParameter {
    AnimatorControllerParameter() = default;
    AnimatorControllerParameter(std::string name,
                                AnimatorControllerParameterType type = AnimatorControllerParameterType::Float,
                                float defaultFloat = 0.0f, int32_t defaultInt = 0, bool defaultBool = false)
        : name(std::move(name)),
          type(type),
          defaultFloat(defaultFloat),
          defaultInt(defaultInt),
          defaultBool(defaultBool) {}
    std::string name;
    AnimatorControllerParameterType type = AnimatorControllerParameterType::Float;
    float defaultFloat = 0.0f;
    int32_t defaultInt = 0;
    bool defaultBool = false;
};

class AnimatorController final : public Object {
public:
    // Null (reported, naming `name`) when the states or parameters are refused.
    static AnimatorController* Create(std::string name, std::vector<AnimatorState> states,
                                      std::vector<AnimatorControllerParameter> parameters = {});
    // The stored form; null (reported naming `file`) when it is no JSON
    // object of that form or is refused.
    static AnimatorController* FromJson(std::string_view text, std::string_view file, std::string name = {});
    std::string ToJson() const;

    struct State {
        std::string name;
        int32_t nameHash = 0;
        AnimationClip clip;
    };
    const std::vector<State>& states() const noexcept { return states_; }
    const std::vector<AnimatorControllerParameter>& parameters() const noexcept { return parameters_; }
    // The states' clips, in state order.
    const std::vector<AnimationClip>& animationClips() const noexcept { return clips_; }
    // The state's index, or -1.
    int32_t FindState(std::string_view name) const noexcept;
    int32_t FindState(int32_t nameHash) const noexcept;

private:
    explicit AnimatorController(std::string name) : Object(std::move(name)) {}
    std::vector<State> states_;
    std::vector<AnimationClip> clips_;
    std::vector<AnimatorControllerParameter> parameters_;
};

}  // namespace engine
