#pragma once
// A rate curve for a held press: given the time the long press has run, it
// says when a repeat is due and keeps a counter. Hot code may implement it.
#include <cstdint>

#include "engine/objects/Event.h"
#include "runtime/Object.h"

namespace BF {

class IFrequencyModulator : public rt::Instance {
public:
    virtual void Reset() = 0;
    // True when an event is due; `times` is the counter the curve keeps.
    virtual bool Execute(float inputTime, int32_t& times) = 0;
};

// Raised with the repeat count when a rate curve says a repeat is due.
class OnFMTrigger : public engine::Event<int32_t> {};

}  // namespace BF
