#pragma once
// Toggle groups over state switchers: state 1 of a member means selected,
// state 0 unselected, and a click on a member (its onClick) selects it and
// unselects the others, like radio buttons or tabs.
//
// StateToggle is the component form (start-up selection, optional
// unselecting, a veto before a change, member management); StateToggleInfo
// is a plain object with the same selection rules and fewer features.
// Main thread only.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <vector>

#include "engine/objects/Component.h"
#include "engine/objects/Event.h"
#include "runtime/Collections.h"
#include "runtime/Delegate.h"
#include "ui/states/StateRoot.h"

namespace BF {

class StateToggle : public engine::Behaviour {
public:
    using Callback = std::function<void(StateRoot* member, int32_t index)>;
    using Veto = std::function<bool(StateRoot* member, int32_t index)>;

    // Stored.
    int32_t startSelect = 0;
    bool startSetUp = true;
    rt::ListOf<engine::Handle<StateRoot>> list;
    bool canUnselect = false;

    // Raised after the selection changed (none and -1: nothing selected).
    Callback OnSelectChange;
    // Asked before a click changes the selection; false cancels.
    Veto OnPreChange;
    // Raised first on every click of a member.
    Callback OnToggleClick;

    StateToggle();

    // The index of the first member in state 1, or -1.
    int32_t Select() const;
    // Every other member to state 0, member `value` to state 1 (then
    // OnSelectChange); when there is no such member or it is already
    // selected, with canUnselect OnSelectChange(none, -1).
    void Select(int32_t value);
    StateRoot* SelectObj() const;
    void SelectObj(StateRoot* member);
    // Member `index` to state 1 and the others to 0, each only when not there
    // yet, with the members' own notifications and no group callback.
    void SetSelectWithNotify(int32_t index);

    // Adds the click listeners of all members.
    void Init();
    void AddStateRoot(StateRoot* sr);
    void AddRangeStateRoots(std::span<StateRoot* const> srs);
    void RemoveStateRoot(StateRoot* sr);
    void RemoveAllCallbacks();
    bool Contains(const StateRoot* sr) const;
    std::vector<StateRoot*> GetAllToggle() const;
    // Drops the listeners, puts every member not in state 0 into state 0,
    // and empties the group.
    void Clear();

    // A click on `member`, as its listener reports it.
    void OnMemberClick(StateRoot* member);
    // The member's place in the list, -1 when it is not a member.
    int32_t IndexOf(const StateRoot* member) const;
    // Listeners the group holds (one per member at most).
    size_t CallbackCount() const noexcept { return callbacks.size(); }

protected:
    void Start() override;
    void OnDestroy() override;

private:
    struct Listening {
        engine::Handle<StateRoot> member;
        engine::Event<>::Listener listener;
    };
    void AddCallback(StateRoot* sr);
    std::map<int32_t, Listening> callbacks;  // by the member's instance id
};

class StateToggleInfo final : public rt::Instance {
public:
    std::vector<engine::Handle<StateRoot>> list;
    StateToggle::Callback OnSelectChange;
    StateToggle::Veto OnPreChange;

    StateToggleInfo();
    ~StateToggleInfo() override;

    int32_t Select() const;
    // As StateToggle's, without the unselecting rule.
    void Select(int32_t value);
    StateRoot* SelectObj() const;
    void SelectObj(StateRoot* member);
    // Adds to each member's onClick a listener bound to the member and its
    // index now (twice when called twice).
    void Init();

private:
    struct Token {
        StateToggleInfo* self;
    };
    void OnMemberClick(StateRoot* member, int32_t index);
    std::shared_ptr<Token> token_;
};

}  // namespace BF
