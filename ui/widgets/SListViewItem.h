#pragma once
// SListViewItem<T>: the base of the item components of the framework's list
// views. `selectSR` is the item's selection switcher (state 0 unselected, 1
// selected); `config` the data item bound to the component. Main thread only.
#include <cstdint>
#include <type_traits>

#include "engine/ui/controls/VirtualListView.h"
#include "runtime/Object.h"
#include "ui/states/StateRoot.h"

namespace BF {

// Whether two data items are the same item: references (strings included)
// by identity, values (numbers and structs, which are copied when boxed) by
// value. None is never an item.
template <class T>
bool SameListItem(const T& a, const T& b) {
    if constexpr (std::is_same_v<T, rt::Object>) {
        if (a.IsNull() || b.IsNull()) return false;
        const bool refA = a.kind() == rt::ObjectKind::Ref || a.kind() == rt::ObjectKind::External;
        const bool refB = b.kind() == rt::ObjectKind::Ref || b.kind() == rt::ObjectKind::External;
        if (refA || refB) return refA && refB && a.RawAddress() == b.RawAddress();
        return a.Equals(b);
    } else if constexpr (std::is_pointer_v<T>) {
        return a && a == b;
    } else {
        return a == b;
    }
}

template <class T>
class SListViewItem : public engine::VirtualListItem {
public:
    // Stored.
    engine::Handle<StateRoot> selectSR;

    StateRoot* SSR() const { return selectSR.get(); }
    const T& config() const noexcept { return config_; }

    // Stores the item, then UpdateData.
    virtual void SetData(T value) {
        config_ = std::move(value);
        UpdateData();
    }
    virtual void UpdateData() = 0;
    virtual void SetSelect(bool isSelect) {
        if (StateRoot* sr = selectSR.get()) sr->SetCurrentState(isSelect ? 1 : 0, false);
    }

private:
    T config_{};
};

}  // namespace BF
