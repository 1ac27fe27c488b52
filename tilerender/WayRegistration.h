#pragma once
// What the way and ground renderers' registrations share: the two renderer
// interfaces, and hot code's lists, sets and end callbacks in the forms the
// renderers take. Hot code hands cell lists and sets as lists of keys.
#include <functional>

#include "runtime/Builder.h"
#include "runtime/Collections.h"
#include "runtime/Delegate.h"
#include "tilerender/IWayRenderer.h"

namespace BF {

// The delegate as an action; none for a null delegate.
std::function<void()> DelegateAction(const rt::Ref<rt::Delegate>& d);
// A null list raises the null-reference error.
CellKeys ToKeys(const rt::ListOf<int32_t>& list);
CellKeySet ToKeySet(const rt::ListOf<int32_t>& list);

void RegisterIWayRenderer(rt::ModuleBuilder& m);
void RegisterIWRandomRenderer(rt::ModuleBuilder& m);

}  // namespace BF
