/*
 * Keeps groups of state roots in which state 1 means selected and state 0 means not selected. The
 * selection is not stored anywhere: it is read back from the members' StateIndex, so a member
 * switched from outside changes the answer. A member's click reaches the group through a listener,
 * may be vetoed, and then goes through the shared walk that resets the others before it selects
 * the clicked one. The component version keeps its listeners by member so that they can be
 * replaced and removed. The plain version fixes each member's index when it is initialised and
 * guards its listeners with a token.
 */
#include "ui/states/StateToggle.h"

#include <exception>

#include "core/log/Log.h"
#include "engine/content/EngineTypes.h"
#include "runtime/Registry.h"

namespace BF {

namespace {

// An exception from the callback is logged and stops here, so the calling group method carries on.
template <class F, class... A>
void Raise(const F& f, A... a) {
    if (!f) return;
    try {
        f(a...);
    } catch (...) {
        Log::Exception(std::current_exception());
    }
}

// A veto that throws is logged and counts as a veto.
bool Ask(const StateToggle::Veto& f, StateRoot* member, int32_t index) {
    // Without a veto callback the change is allowed.
    if (!f) return true;
    try {
        return f(member, index);
    } catch (...) {
        Log::Exception(std::current_exception());
        return false;
    }
}

// The shared walk of writing Select: true when the candidate was selected now.
template <class List>
bool SelectWalk(const List& members, size_t count, int32_t value, StateRoot*& candidate) {
    // The others are reset first and the candidate is switched last, so the old selection is off
    // before the new one comes on. With states 0, 1, 0 and value 2, member 1 goes to 0, then
    // member 2 goes to 1, and the result is true. A value that matches no index, such as -1,
    // resets all members and gives false.
    candidate = nullptr;
    for (size_t i = 0; i < count; ++i) {
        StateRoot* m = members(i);
        if (!m) continue;
        if (int32_t(i) == value) candidate = m;
        else if (m->StateIndex != 0) m->SetCurrentState(0, true);
    }
    // A candidate already in state 1 is not switched again, so its elements are not applied a
    // second time.
    if (candidate && candidate->StateIndex != 1) {
        candidate->SetCurrentState(1, true);
        return true;
    }
    return false;
}

// Wraps a runtime delegate as a native callback. A null delegate gives an empty callback, which is
// how a script clears one.
StateToggle::Callback FromDelegate(rt::Ref<rt::Delegate> d) {
    if (!d) return nullptr;
    return [d](StateRoot* m, int32_t i) { d->Call(engine::Handle<StateRoot>(m), i); };
}
StateToggle::Veto VetoFromDelegate(rt::Ref<rt::Delegate> d) {
    if (!d) return nullptr;
    return [d](StateRoot* m, int32_t i) {
        rt::Object r = d->Call(engine::Handle<StateRoot>(m), i);
        // Only an explicit false vetoes; a delegate that returns something other than a bool
        // counts as agreeing.
        return !r.Is<bool>() || r.As<bool>();
    };
}

}  // namespace

// ---------------------------------------------------------------- StateToggle

StateToggle::StateToggle() : list(rt::ListOf<engine::Handle<StateRoot>>::New()) {}

// Null is refused up front, because a slot whose member was destroyed also reads as null and would
// otherwise match. For a root listed twice, the first position is given.
int32_t StateToggle::IndexOf(const StateRoot* member) const {
    if (!member) return -1;
    for (size_t i = 0; i < list.Count(); ++i)
        if (list[i].get() == member) return int32_t(i);
    return -1;
}

// Gives the first member in state 1, or -1 when there is none.
int32_t StateToggle::Select() const {
    for (size_t i = 0; i < list.Count(); ++i)
        if (StateRoot* m = list[i].get(); m && m->StateIndex == 1) return int32_t(i);
    return -1;
}

void StateToggle::Select(int32_t value) {
    StateRoot* candidate = nullptr;
    // The walk's count is fixed at its start, but a member's change event may shrink the list
    // meanwhile; indexes past the end then read as null and are skipped.
    auto at = [this](size_t i) { return i < list.Count() ? list[i].get() : nullptr; };
    // OnSelectChange comes after all members have switched. Clearing with Select(-1) is reported
    // as a null member and -1 when canUnselect is set, and is not reported otherwise.
    if (SelectWalk(at, list.Count(), value, candidate)) Raise(OnSelectChange, candidate, value);
    else if (canUnselect) Raise(OnSelectChange, static_cast<StateRoot*>(nullptr), -1);
}

StateRoot* StateToggle::SelectObj() const {
    const int32_t i = Select();
    return i >= 0 ? list[size_t(i)].get() : nullptr;
}

// A null or foreign root has index -1, so passing one clears the selection.
void StateToggle::SelectObj(StateRoot* member) { Select(IndexOf(member)); }

// Notifies through the members' own onStateChange; the group's OnSelectChange is not raised.
// Members switch in list order, so moving from 1 to 0 turns member 0 on before member 1 goes off,
// and both are briefly in state 1.
void StateToggle::SetSelectWithNotify(int32_t index) {
    for (size_t i = 0; i < list.Count(); ++i) {
        StateRoot* m = list[i].get();
        if (!m) continue;
        const int32_t want = int32_t(i) == index ? 1 : 0;
        if (m->StateIndex != want) m->SetCurrentState(want, true);
    }
}

// Keeps one listener per member, keyed by instance ID. An earlier one is removed first, so calling
// this or Init again does not make a click count twice.
void StateToggle::AddCallback(StateRoot* sr) {
    if (!sr) return;
    auto it = callbacks.find(sr->GetInstanceID());
    if (it != callbacks.end()) {
        if (StateRoot* old = it->second.member.get()) old->onClick.RemoveListener(it->second.listener);
        callbacks.erase(it);
    }
    // Both ends are held as handles, so a click does nothing once either the group or the member
    // is destroyed.
    engine::Handle<StateToggle> group(this);
    engine::Handle<StateRoot> member(sr);
    auto listener = sr->onClick.AddListener([group, member] {
        StateToggle* g = group.get();
        StateRoot* m = member.get();
        if (g && m) g->OnMemberClick(m);
    });
    callbacks.emplace(sr->GetInstanceID(), Listening{member, std::move(listener)});
}

void StateToggle::Init() {
    for (size_t i = 0; i < list.Count(); ++i) AddCallback(list[i].get());
}

// Connects the click at once, so no later Init is needed for this member. The list is not searched
// for duplicates: a root added twice has two entries but a single listener.
void StateToggle::AddStateRoot(StateRoot* sr) {
    if (!sr) {
        Log::Error("StateToggle:{0} AddStateRoot of none", name());
        return;
    }
    AddCallback(sr);
    list.Add(engine::Handle<StateRoot>(sr));
}

void StateToggle::AddRangeStateRoots(std::span<StateRoot* const> srs) {
    for (StateRoot* sr : srs) AddStateRoot(sr);
}

// Works for a root that has a listener, a list entry, or just one of them. Only the first matching
// entry is removed.
void StateToggle::RemoveStateRoot(StateRoot* sr) {
    if (!sr) return;
    auto it = callbacks.find(sr->GetInstanceID());
    if (it != callbacks.end()) {
        sr->onClick.RemoveListener(it->second.listener);
        callbacks.erase(it);
    }
    const int32_t i = IndexOf(sr);
    if (i >= 0) list.Raw()->RemoveAt(size_t(i));
}

// Destroyed members are passed over, but their records are dropped with the rest.
void StateToggle::RemoveAllCallbacks() {
    for (auto& [id, l] : callbacks)
        if (StateRoot* m = l.member.get()) m->onClick.RemoveListener(l.listener);
    callbacks.clear();
}

bool StateToggle::Contains(const StateRoot* sr) const { return IndexOf(sr) >= 0; }

// Slots whose member is gone stay in the result as null, so positions match the list's indexes.
std::vector<StateRoot*> StateToggle::GetAllToggle() const {
    std::vector<StateRoot*> out;
    out.reserve(list.Count());
    for (size_t i = 0; i < list.Count(); ++i) out.push_back(list[i].get());
    return out;
}

// Listeners go first, then members still selected or in another state are put back to 0 with
// notification, and the list is emptied last because the reset walks it. OnSelectChange is not
// raised.
void StateToggle::Clear() {
    RemoveAllCallbacks();
    for (size_t i = 0; i < list.Count(); ++i)
        if (StateRoot* m = list[i].get(); m && m->StateIndex != 0) m->SetCurrentState(0, true);
    callbacks.clear();
    list.Clear();
}

// OnToggleClick reports each click of a listed member, even one that changes nothing, and comes
// before the veto is asked. After that, a member in state 1 is deselected if canUnselect allows it
// and otherwise left alone, while a member in another state is selected.
void StateToggle::OnMemberClick(StateRoot* member) {
    const int32_t i = IndexOf(member);
    if (i < 0) return;  // no longer a member
    Raise(OnToggleClick, member, i);
    if (canUnselect && member->StateIndex == 1) {
        if (!Ask(OnPreChange, member, i)) return;
        Select(-1);
        return;
    }
    if (member->StateIndex == 1) return;
    if (!Ask(OnPreChange, member, i)) return;
    Select(i);
}

void StateToggle::Start() {
    // The initial selection is made before the clicks are connected. Init then gives listeners to
    // members that were stored in the list and did not come through AddStateRoot.
    if (startSetUp) Select(startSelect);
    Init();
}

void StateToggle::OnDestroy() { RemoveAllCallbacks(); }

// ---------------------------------------------------------------- StateToggleInfo

StateToggleInfo::StateToggleInfo() : token_(std::make_shared<Token>(Token{this})) {}
// Listeners stay on the members' events after this object is gone. They hold the token weakly, and
// clearing self also covers a click that has the token locked at this moment.
StateToggleInfo::~StateToggleInfo() { token_->self = nullptr; }

int32_t StateToggleInfo::Select() const {
    for (size_t i = 0; i < list.size(); ++i)
        if (StateRoot* m = list[i].get(); m && m->StateIndex == 1) return int32_t(i);
    return -1;
}

// There is no unselect report here: Select(-1) resets the members without raising OnSelectChange.
void StateToggleInfo::Select(int32_t value) {
    StateRoot* candidate = nullptr;
    auto at = [this](size_t i) { return i < list.size() ? list[i].get() : nullptr; };
    if (SelectWalk(at, list.size(), value, candidate)) Raise(OnSelectChange, candidate, value);
}

StateRoot* StateToggleInfo::SelectObj() const {
    const int32_t i = Select();
    return i >= 0 ? list[size_t(i)].get() : nullptr;
}

// A null or unlisted member leaves index at -1, which deselects everything.
void StateToggleInfo::SelectObj(StateRoot* member) {
    int32_t index = -1;
    for (size_t i = 0; i < list.size(); ++i)
        if (member && list[i].get() == member) {
            index = int32_t(i);
            break;
        }
    Select(index);
}

// Call once, after the list is filled: each call adds listeners without removing earlier ones. The
// index is captured here, so later changes to the list do not update it.
void StateToggleInfo::Init() {
    for (size_t i = 0; i < list.size(); ++i) {
        StateRoot* m = list[i].get();
        if (!m) continue;
        std::weak_ptr<Token> token = token_;
        engine::Handle<StateRoot> member(m);
        const int32_t index = int32_t(i);
        m->onClick.AddListener([token, member, index] {
            // The locked token is kept for the whole call, so self can be read even if the
            // callback ends up destroying the group.
            auto t = token.lock();
            StateRoot* sr = member.get();
            if (t && t->self && sr) t->self->OnMemberClick(sr, index);
        });
    }
}

// A click on the selected member is ignored before the veto is asked, so a click cannot empty this
// kind of group.
void StateToggleInfo::OnMemberClick(StateRoot* member, int32_t index) {
    if (member->StateIndex == 1) return;
    if (!Ask(OnPreChange, member, index)) return;
    Select(index);
}

}  // namespace BF

// The callbacks are exposed as setters only, since the delegate is wrapped on the way in and is
// not kept in its original form.
DURU_REGISTER_TYPES(RegisterStateToggle) {
    using namespace BF;
    engine::ComponentClass<StateToggle>(m, "BF.StateToggle")
        .Base<engine::Behaviour>()
        .Field("startSelect", &StateToggle::startSelect)
        .Field("startSetUp", &StateToggle::startSetUp)
        .Field("list", &StateToggle::list)
        .Field("canUnselect", &StateToggle::canUnselect)
        .Property("Select", static_cast<int32_t (StateToggle::*)() const>(&StateToggle::Select),
                  static_cast<void (StateToggle::*)(int32_t)>(&StateToggle::Select))
        .Method("get_SelectObj", +[](StateToggle& t) { return engine::Handle<StateRoot>(t.SelectObj()); })
        .Method("set_SelectObj", +[](StateToggle& t, engine::Handle<StateRoot> m) { t.SelectObj(m.get()); })
        .Method("SetSelectWithNotify", &StateToggle::SetSelectWithNotify)
        .Method("Init", &StateToggle::Init)
        .Method("AddStateRoot", +[](StateToggle& t, engine::Handle<StateRoot> m) { t.AddStateRoot(m.get()); })
        .Method("RemoveStateRoot", +[](StateToggle& t, engine::Handle<StateRoot> m) { t.RemoveStateRoot(m.get()); })
        .Method("RemoveAllCallbacks", &StateToggle::RemoveAllCallbacks)
        .Method("Contains", +[](StateToggle& t, engine::Handle<StateRoot> m) { return t.Contains(m.get()); })
        .Method("Clear", &StateToggle::Clear)
        .Method("set_OnSelectChange", +[](StateToggle& t, rt::Ref<rt::Delegate> d) { t.OnSelectChange = FromDelegate(d); })
        .Method("set_OnToggleClick", +[](StateToggle& t, rt::Ref<rt::Delegate> d) { t.OnToggleClick = FromDelegate(d); })
        .Method("set_OnPreChange", +[](StateToggle& t, rt::Ref<rt::Delegate> d) { t.OnPreChange = VetoFromDelegate(d); });
    // Add only appends the member; its clicks count once Init has run.
    rt::Class<StateToggleInfo>(m, "BF.StateToggleInfo")
        .Property("Select", static_cast<int32_t (StateToggleInfo::*)() const>(&StateToggleInfo::Select),
                  static_cast<void (StateToggleInfo::*)(int32_t)>(&StateToggleInfo::Select))
        .Method("Add", +[](StateToggleInfo& t, engine::Handle<StateRoot> m) { t.list.push_back(m); })
        .Method("Init", &StateToggleInfo::Init)
        .Method("set_OnSelectChange", +[](StateToggleInfo& t, rt::Ref<rt::Delegate> d) { t.OnSelectChange = FromDelegate(d); })
        .Method("set_OnPreChange", +[](StateToggleInfo& t, rt::Ref<rt::Delegate> d) { t.OnPreChange = VetoFromDelegate(d); });
}
