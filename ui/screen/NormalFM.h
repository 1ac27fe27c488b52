#pragma once
// Repeat-rate curves for LongPressEvent. NormalFM raises one event per
// second of pressing (one per call, however long the gap); FMDelegate lets
// hot code replace the rule through two function fields whose by-reference
// arguments are boxes.
#include <cstdint>
#include <functional>

#include "app/host/RefOutParam.h"
#include "engine/objects/Event.h"
#include "ui/widgets/IFrequencyModulator.h"

namespace BF {

class NormalFM : public IFrequencyModulator {
public:
    float time = 0;
    float lastInputTime = 0;

    void Reset() override;
    bool Execute(float inputTime, int32_t& times) override;
    virtual bool OnExecute(float inputTime, float& time, int32_t& times);
};

class FMDelegate : public IFrequencyModulator {
public:
    using IntBox = rt::Ref<IL::RefOutParam<int32_t>>;
    using FloatBox = rt::Ref<IL::RefOutParam<float>>;

    float time = 0;
    float lastInputTime = 0;
    std::function<bool(float, IntBox)> execute;
    std::function<bool(float, FloatBox, IntBox)> onExecute;
    FloatBox floatValue = rt::MakeRef<IL::RefOutParam<float>>();
    IntBox intValue = rt::MakeRef<IL::RefOutParam<int32_t>>();

    void Reset() override;
    // A hook that throws is logged and counts as no event.
    bool Execute(float inputTime, int32_t& times) override;
};

}  // namespace BF
