#pragma once
// The Logic test module spans two sources: Logic.cpp (the main type and the
// registration) and Units.cpp (the unit classes, registered from there).
#include "runtime/Builder.h"

namespace TQ {
void RegisterUnits(rt::ModuleBuilder& m);
}
