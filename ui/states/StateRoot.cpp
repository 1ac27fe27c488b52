/*
 * Switches a piece of UI between stored states. A switch by index runs the old state's leaving
 * entries, then the root's elements, then the new state's entering entries, and finally the change
 * event. Each element names its kind by a string, which is resolved to the agent that applies the
 * data entry picked by index. A click on the attached button can step to the next state before it
 * is passed on as the root's own click event. The listener on that button is tracked separately
 * from the stored button, so it has to be attached and removed as a pair. The last part registers
 * the types and their members with the runtime.
 */
#include "ui/states/StateRoot.h"

#include <exception>

#include "core/log/Log.h"
#include "core/timers/TimerMgrObj.h"
#include "engine/content/EngineTypes.h"
#include "engine/objects/SceneObject.h"
#include "runtime/Registry.h"
#include "ui/states/ElementAgent.h"

namespace BF::SR {

// ---------------------------------------------------------------- ElementStateData

void ElementStateData::CancelFrameUpdate() {
    // running_ is null between moves, so a plain frame callback with no smooth move is cancelled
    // by the next two steps alone.
    if (running_) SmoothData::Stop(running_);  // cancels frameupdate too
    frameupdate.Cannel();
    frameupdate = nullptr;
}

void ElementStateData::AddFrameUpdate(std::function<bool()> predicate) {
    CancelFrameUpdate();
    if (!predicate) return;
    const auto& mgr = TimerMgrObj::Instance();
    if (!mgr) return;
    frameupdate = mgr->AddUpdate(std::move(predicate));
}

// ---------------------------------------------------------------- Element

Type Element::type() const {
    // The lookup by name is cached together with the key it came from. type_key is a public field,
    // so comparing the keys notices a direct write to it. A name that fails to resolve is not
    // cached, so it is looked up and logged again on every call.
    if (hasResolved_ && resolvedKey_ == type_key) return resolved_;
    if (auto t = TypeByName(type_key)) {
        resolvedKey_ = type_key;
        resolved_ = *t;
        hasResolved_ = true;
        return *t;
    }
    Log::Error("type_key:{0} is error!", type_key);
    return Type::Go;
}

// Only the name is written; the cache is left alone, because type() sees the changed key and
// resolves it again. A value without a name leaves type_key as it was.
void Element::type(Type value) {
    const std::string_view name = TypeName(value);
    if (name.empty()) {
        Log::Error("Element.type: {0} is no element kind", int32_t(value));
        return;
    }
    type_key = std::string(name);
}

ElementAgent* Element::Agent() const { return Factory::GetAgent(*this); }

ElementStateData* Element::Data(int32_t index) const {
    const size_t n = stateData.Count();
    // The sign is tested before the cast, since -1 as a size_t would become a huge number.
    if (index >= 0 && size_t(index) < n) {
        if (ElementStateData* d = stateData[size_t(index)].get()) return d;
    }
    Log::Error("element:{0} index:{1} stateData count:{2}, no entry!", type_key, index, n);
    return nullptr;
}

// ---------------------------------------------------------------- StateConfig

void StateConfig::Set(StateRoot* sr, int32_t sid) {
    const size_t n = elements.Count();
    // Two limits apply because an agent may edit the list during the walk: elements appended
    // meanwhile are not applied, and a list that shrank ends the loop early.
    for (size_t i = 0; i < n && i < elements.Count(); ++i) {
        rt::Ref<Element> e = elements[i];
        if (!e) continue;
        e->Agent()->Set(sr, *e, sid);
    }
}

}  // namespace BF::SR

namespace BF {

// The static is built on the first call and then shared by each root that has no states, so
// constructing a root allocates no array of its own.
const rt::ArrayOf<rt::Ref<SR::StateConfig>>& StateRoot::Empty() {
    static const auto empty = rt::ArrayOf<rt::Ref<SR::StateConfig>>::New(0);
    return empty;
}

StateRoot::StateRoot() : elements(rt::ListOf<rt::Ref<SR::Element>>::New()), States(Empty()) {}

// Repeats the work of OnDestroy without harm: Unlisten clears both fields, so a second call finds
// nothing to remove.
StateRoot::~StateRoot() { Unlisten(); }

SR::StateConfig* StateRoot::Config(int32_t index) const {
    if (!hasState(index)) return nullptr;
    return States[size_t(index)].get();
}

void StateRoot::ApplyElements(int32_t index) {
    // The list is read anew at each step: an agent may switch a nested root
    // or edit this list.
    for (size_t i = 0; i < elements.Count(); ++i) {
        // The local reference stays usable if the agent changes the list slot it was read from.
        rt::Ref<SR::Element> e = elements[i];
        if (!e) {
            Log::Error("StateRoot:{0} element {1} is null", name(), i);
            continue;
        }
        e->Agent()->Set(this, *e, index);
    }
}

// Switching to the current index is not a no-op: the leaving step is skipped, but the elements and
// entry 0 are applied again, which Start relies on. Going from 0 to 2 with three states applies
// entry 1 of state 0, entry 2 of each root element, then entry 0 of state 2.
bool StateRoot::SetCurrentState(int32_t value, bool isnotify) {
    const int32_t count = StateCount();
    if (value < 0 || value >= count) {
        Log::Error("StateRoot:{0} {1} count:{2}", name(), value, count);
        return false;
    }
    if (StateIndex != value) {
        // StateIndex is a stored public field and may lie outside States; Config then gives null
        // and nothing is left.
        if (SR::StateConfig* leaving = Config(StateIndex)) leaving->Set(this, 1);
    }
    // Set before the elements are applied, so an agent that reads the root's index already sees
    // the new state.
    StateIndex = value;
    ApplyElements(value);
    if (SR::StateConfig* entering = Config(value)) entering->Set(this, 0);
    if (isnotify) onStateChange.Invoke();
    return true;
}

// Scans in order, so the first of several states with the same name wins, and null entries are
// passed over.
bool StateRoot::SetCurrentState(std::string_view stateName, bool isnotify) {
    const int32_t count = StateCount();
    for (int32_t i = 0; i < count; ++i) {
        SR::StateConfig* c = States[size_t(i)].get();
        if (!c || c->Name != stateName) continue;
        StateIndex = i;
        ApplyElements(i);
        if (isnotify) onStateChange.Invoke();
        return true;
    }
    return false;
}

void StateRoot::CurrentState(int32_t value) {
    if (value != StateIndex) SetCurrentState(value, true);
}

std::string StateRoot::CurrentStateName() const {
    SR::StateConfig* c = Config(StateIndex);
    return c ? c->Name : std::string();
}

bool StateRoot::NextState() {
    // Testing first makes the end of the range a quiet false: with three states and StateIndex 2,
    // hasState(3) fails and SetCurrentState never gets to log it.
    if (!hasState(StateIndex + 1)) return false;
    return SetCurrentState(StateIndex + 1, true);
}

bool StateRoot::FrontState() {
    if (!hasState(StateIndex - 1)) return false;
    return SetCurrentState(StateIndex - 1, true);
}

void StateRoot::SetNextStateWithLoop(bool isNotify) {
    // With three states, 2 wraps to 0. With no states, 0 is still passed on, and SetCurrentState
    // logs and rejects it.
    SetCurrentState(hasState(StateIndex + 1) ? StateIndex + 1 : 0, isNotify);
}

void StateRoot::SetFrontStateWithLoop(bool isNotify) {
    // With three states, 0 wraps to 2. With no states the target is -1, which SetCurrentState
    // rejects.
    SetCurrentState(hasState(StateIndex - 1) ? StateIndex - 1 : StateCount() - 1, isNotify);
}

void StateRoot::uCurrentButton(engine::Button* button) {
    // Nothing is done only if the stored button, the listened button and the listener all agree
    // already, or if all is null. Comparing uButton alone would miss a button written straight to
    // the field, which has no listener yet.
    if (button == uButton.get() && button == listened_.get() && (listener_ || !button)) return;
    Unlisten();
    uButton = button;
    Listen(button);
}

void StateRoot::Listen(engine::Button* button) {
    if (!button) return;
    // The closure holds a handle instead of this, so a click that comes after the root is
    // destroyed reads null and does nothing.
    engine::Handle<StateRoot> self(this);
    listener_ = button->onClick.AddListener([self] {
        if (StateRoot* s = self.get()) s->OnButtonClick();
    });
    listened_ = button;
}

void StateRoot::Unlisten() {
    // Removes from the button that actually got the listener, which uButton may no longer name. If
    // that button is gone, only the fields are reset.
    if (engine::Button* b = listened_.get(); b && listener_) b->onClick.RemoveListener(listener_);
    listener_ = nullptr;
    listened_ = nullptr;
}

void StateRoot::OnButtonClick() {
    // NextState is tried only when the flag is on, and its false at the last state causes the wrap
    // to 0. Listeners of onClick run afterwards and so see the new StateIndex.
    if (isClickSwitchState && !NextState()) SetCurrentState(0, true);
    onClick.Invoke();
}

void StateRoot::Awake() {
    // Connects a button that came in through the stored field; one set earlier through
    // uCurrentButton has its listener already.
    if (uButton && !listener_) Listen(uButton.get());
}

void StateRoot::Start() {
    // Calls SetCurrentState directly because the CurrentState setter would skip an index equal to
    // the stored one, and the initial values would not be applied.
    if (isSetStart) SetCurrentState(StateIndex, true);
}

void StateRoot::OnDestroy() { Unlisten(); }

}  // namespace BF

DURU_REGISTER_TYPES(RegisterStateRoot) {
    using namespace BF;
    using namespace BF::SR;
    // frameupdate and the running move are left out, as they exist only while a smoothing runs.
    rt::Class<ElementStateData>(m, "BF.SR.ElementStateData")
        .Serializable()
        .Field("isSmooth", &ElementStateData::isSmooth)
        .Field("smoothTime", &ElementStateData::smoothTime)
        .Field("isEnable", &ElementStateData::isEnable)
        .Field("intValue", &ElementStateData::intValue)
        .Field("vector3", &ElementStateData::vector3)
        .Field("vector4", &ElementStateData::vector4)
        .Field("color32", &ElementStateData::color32)
        .Field("strValue", &ElementStateData::strValue)
        .Field("obj", &ElementStateData::obj)
        .Field("topColor", &ElementStateData::topColor)
        .Field("bottomColor", &ElementStateData::bottomColor);
    // type is a property computed from type_key, so the name remains the one stored form of the
    // kind.
    rt::Class<Element>(m, "BF.SR.Element")
        .Serializable()
        .Field("type_key", &Element::type_key)
        .Field("target", &Element::target)
        .Field("stateData", &Element::stateData)
        .Property("type", static_cast<Type (Element::*)() const>(&Element::type),
                  static_cast<void (Element::*)(Type)>(&Element::type));
    rt::Class<StateConfig>(m, "BF.SR.StateConfig")
        .Serializable()
        .Field("Name", &StateConfig::Name)
        .Field("elements", &StateConfig::elements)
        .Method("Set", +[](StateConfig& c, engine::Handle<StateRoot> sr, int32_t sid) { c.Set(sr.get(), sid); });
    // The fields follow the stored order given in the header; keep the two in step. The casts pick
    // the getter or setter among overloads that share a name.
    engine::ComponentClass<StateRoot>(m, "BF.StateRoot")
        .Base<engine::Behaviour>()
        .Field("elements", &StateRoot::elements)
        .Field("States", &StateRoot::States)
        .Field("isSmooth_", &StateRoot::isSmooth_)
        .Field("uButton", &StateRoot::uButton)
        .Field("isSetStart", &StateRoot::isSetStart)
        .Field("isClickSwitchState", &StateRoot::isClickSwitchState)
        .Field("onStateChange", &StateRoot::onStateChange)
        .Field("onClick", &StateRoot::onClick)
        .Field("StateIndex", &StateRoot::StateIndex)
        .Method("SetCurrentState", rt::Overload<int32_t, bool>(&StateRoot::SetCurrentState))
        .Method("SetCurrentState",
                +[](StateRoot& s, std::string name, bool notify) { return s.SetCurrentState(std::string_view(name), notify); })
        .Property("CurrentState", static_cast<int32_t (StateRoot::*)() const>(&StateRoot::CurrentState),
                  static_cast<void (StateRoot::*)(int32_t)>(&StateRoot::CurrentState))
        .Property("CurrentStateName", &StateRoot::CurrentStateName)
        .Property("isSmooth", static_cast<bool (StateRoot::*)() const>(&StateRoot::isSmooth),
                  static_cast<void (StateRoot::*)(bool)>(&StateRoot::isSmooth))
        .Method("get_uCurrentButton", +[](StateRoot& s) { return engine::Handle<engine::Button>(s.uCurrentButton()); })
        .Method("set_uCurrentButton", +[](StateRoot& s, engine::Handle<engine::Button> b) { s.uCurrentButton(b.get()); })
        .Method("hasState", &StateRoot::hasState)
        .Method("NextState", &StateRoot::NextState)
        .Method("FrontState", &StateRoot::FrontState)
        .Method("SetNextStateWithLoop", &StateRoot::SetNextStateWithLoop)
        .Method("SetFrontStateWithLoop", &StateRoot::SetFrontStateWithLoop);
    engine::ComponentClass<CustomState>(m, "BF.CustomState").Base<StateRoot>();
}
