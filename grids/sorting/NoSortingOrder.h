#pragma once
// A marker: renderers on an object that carries it, or below such an
// object, are left out when a group of renderers receives one sorting
// order. Registered "BF.NoSortingOrder".
#include "engine/objects/Component.h"

namespace BF {

class NoSortingOrder : public engine::Behaviour {};

}  // namespace BF
