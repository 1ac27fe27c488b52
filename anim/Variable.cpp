/*
 * Works out the value a FloatVariable gives one target of many, and registers the variable types
 * with the runtime. GetValue in the header answers index 0 itself and hands higher indexes to
 * GetValueOf, which goes by `type`. In the Oneself case a read can also write: it first lets
 * OnTargetNumChange refit `appends` to the target count. GetMaxValue is const and takes `appends`
 * as it is stored.
 */
#include "anim/Variable.h"

#include <algorithm>

#include "runtime/Builder.h"
#include "runtime/TypeErrors.h"

namespace zel::Animator {

// The size check comes before the first assignment, so a rejected call leaves the variable
// unchanged. Values 3, 5, 7, 9 give `from` 3, `to` 5 and `appends` {7, 9}.
void FloatVariable::SetOneself(std::span<const float> values) {
    if (values.size() < 2) throw rt::ArgumentException("FloatVariable.SetOneself needs at least two values");
    type = VariableType::Oneself;
    from = values[0];
    to = values[1];
    appends = rt::ArrayOf<float>::New(values.size() - 2);
    for (size_t i = 2; i < values.size(); ++i) appends.Set(i - 2, values[i]);
}

float FloatVariable::GetValueOf(int32_t targetIndex, int32_t targetNum) {
    switch (type) {
        case VariableType::Offset: return from + to * static_cast<float>(targetIndex);
        case VariableType::Oneself: {
            if (targetIndex == 1) return to;
            // Refitting must come before the bounds check because it can replace `appends`. A
            // smaller count cuts entries off for good: a read with targetNum 3 keeps just the
            // first one.
            OnTargetNumChange(targetNum);
            const size_t k = static_cast<size_t>(targetIndex - 2);
            // An index past the target count (a caller's mistake) reads 0, as a new entry would.
            return k < appends.Count() ? appends[k] : 0.0f;
        }
        case VariableType::Single: return from;
        default:
            // Keeps targetNum - 1 from being a zero divisor below.
            if (targetNum <= 1) return from;
            // With `from` 0, `to` 10 and 5 targets, index 2 gives 10 * 2 / 4 = 5, and index 4
            // lands on `to`.
            return from + (to - from) * static_cast<float>(targetIndex) / static_cast<float>(targetNum - 1);
    }
}

float FloatVariable::GetMaxValue(int32_t targetNum) const {
    if (targetNum <= 1 || type == VariableType::Single) return from;
    switch (type) {
        case VariableType::Range: return std::max(from, to);
        // The values rise or fall steadily with the index, so the largest is at one end: 1 with
        // offset 0.5 over 4 targets gives 2.5, and a negative offset gives `from`.
        case VariableType::Offset: return std::max(from, from + to * static_cast<float>(targetNum - 1));
        case VariableType::Oneself: {
            float m = std::max(from, to);
            for (size_t i = 0; i < appends.Count(); ++i) m = std::max(m, appends[i]);
            return m;
        }
        default: return from;
    }
}

bool FloatVariable::OnTargetNumChange(int32_t targetNum) {
    if (type != VariableType::Oneself) return false;
    const int32_t m = targetNum - 2;
    // The first two targets read `from` and `to`, so `appends` needs targetNum - 2 entries.
    if (m > 0) {
        const size_t want = static_cast<size_t>(m);
        if (appends && appends.Count() == want) return false;
        auto next = rt::ArrayOf<float>::New(want);
        const size_t keep = std::min(want, appends.Count());
        for (size_t i = 0; i < keep; ++i) next.Set(i, appends[i]);
        appends = next;
        return true;
    }
    // Two targets or fewer use no appended value. Dropping the array counts as a change once; a
    // repeated call finds nothing and returns false.
    if (appends.Count() > 0) {
        appends = {};
        return true;
    }
    return false;
}

}  // namespace zel::Animator

// Documents and hot code go by these strings, not by the C++ names, so a renamed member must keep
// its string here.
DURU_REGISTER_TYPES(RegisterAnimatorVariables) {
    using namespace zel::Animator;
    rt::Enum<VariableType>(m, "zel.Animator.VariableType")
        .Value("Single", VariableType::Single)
        .Value("Oneself", VariableType::Oneself)
        .Value("Offset", VariableType::Offset)
        .Value("Range", VariableType::Range);
    rt::Class<Variable>(m, "zel.Animator.Variable").Serializable().Abstract().Field("type", &Variable::type);
    rt::Class<FloatVariable>(m, "zel.Animator.FloatVariable")
        .Base<Variable>()
        .Serializable()
        .Field("from", &FloatVariable::from)
        .Field("to", &FloatVariable::to)
        .Field("appends", &FloatVariable::appends)
        .Method("GetValue", &FloatVariable::GetValue)
        .Method("GetMaxValue", &FloatVariable::GetMaxValue)
        .Method("SetValue", &FloatVariable::SetValue)
        .Method("SetOffsetType", &FloatVariable::SetOffsetType)
        .Method("OnTargetNumChange", &FloatVariable::OnTargetNumChange);
    // The TVariable template is not registered itself, so each concrete class lists the fields it
    // inherits from it.
    rt::Class<Float2Variable>(m, "zel.Animator.Float2Variable")
        .Base<Variable>()
        .Serializable()
        .Field("from", &Float2Variable::from)
        .Field("to", &Float2Variable::to)
        .Field("appends", &Float2Variable::appends)
        .Method("GetValue", &Float2Variable::GetValue);
    rt::Class<Float3Variable>(m, "zel.Animator.Float3Variable")
        .Base<Variable>()
        .Serializable()
        .Field("from", &Float3Variable::from)
        .Field("to", &Float3Variable::to)
        .Field("appends", &Float3Variable::appends)
        .Method("GetValue", &Float3Variable::GetValue);
}
