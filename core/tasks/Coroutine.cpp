#include "core/tasks/Coroutine.h"

#include <exception>

#include "core/tasks/IYield.h"
#include "core/log/Log.h"
#include "core/util/UtilityValue.h"

namespace BF::wThread {

rt::Ref<IC> Coroutine::BeginCoroutine(rt::Routine ator) {
    auto data = rt::MakeRef<CoroutineData>(std::move(ator));
    if (!Run(data, RunOnce(data))) return nullptr;
    return rt::Ref<IC>(data);
}

CoroutineState Coroutine::RunOnce(const rt::Ref<CoroutineData>& data) {
    rt::Routine& routine = data->current();
    if (!Utility::SafeMoveNext(routine)) return CoroutineState::End;  // a throwing step is logged and ends it
    rt::YieldValue& value = routine.Current();
    switch (value.kind()) {
        case rt::YieldValue::Kind::Nested: {
            rt::Routine nested = value.TakeNested();
            data->child.push_back(std::move(nested));
            return CoroutineState::Child;
        }
        case rt::YieldValue::Kind::Object: {
            rt::Ref<IYield> wait(value.As<IYield>());
            if (!wait) return CoroutineState::Next;
            // The routine no longer needs the value; dropping it here keeps the
            // task and its wait object from holding each other.
            value.SetNone();
            // One-shot: a wait object that calls its action again, or keeps
            // a copy from an earlier wait, must not step the task twice.
            const uint32_t ticket = ++data->suspension;
            auto resume = [runner = weak_from_this(), data, ticket] {
                if (data->isCannel || data->suspension != ticket) return;
                ++data->suspension;
                if (auto self = runner.lock()) self->CoroutineList.push_back(data);
            };
            try {
                wait->OnYield(std::move(resume));
            } catch (...) {
                // A wait object that fails to arm lets the task go on next
                // Update, unless it resumed the task before it threw.
                Log::Exception(std::current_exception());
                if (data->suspension != ticket) return CoroutineState::Suspend;
                ++data->suspension;
                return CoroutineState::Next;
            }
            return CoroutineState::Suspend;
        }
        case rt::YieldValue::Kind::None:
            break;
    }
    return CoroutineState::Next;
}

bool Coroutine::Run(const rt::Ref<CoroutineData>& data, CoroutineState state) {
    while (!data->isCannel) {
        switch (state) {
            case CoroutineState::End:
                if (!data->child.empty()) {
                    data->child.pop_back();
                    state = RunOnce(data);
                    break;
                }
                if (auto action = std::move(data->onEndAction)) {
                    data->onEndAction = nullptr;
                    try {
                        action(rt::Ref<IC>(data));
                    } catch (...) {
                        Log::Exception(std::current_exception());
                    }
                }
                return false;
            case CoroutineState::Suspend:
                return true;
            case CoroutineState::Next:
                CoroutineList.push_back(data);
                return true;
            case CoroutineState::Child:
                state = RunOnce(data);
                break;
        }
    }
    return false;
}

void Coroutine::Update() {
    if (updating_ || CoroutineList.empty()) return;
    auto self = shared_from_this();  // a step may drop the last owner of this runner
    updating_ = true;
    CoroutineList.swap(CoroutineList1);
    const size_t count = CoroutineList1.size();
    // Release() during the walk empties the walk list; the bound check stops there.
    for (size_t i = 0; i < count && i < CoroutineList1.size(); ++i) {
        rt::Ref<CoroutineData> data = CoroutineList1[i];
        if (!data->isCannel) Run(data, RunOnce(data));
    }
    CoroutineList1.clear();
    updating_ = false;
}

void Coroutine::Release() {
    // Taken out before they go: a dropped routine's locals may start tasks on
    // this runner as they are destroyed.
    auto due = std::move(CoroutineList);
    auto walk = std::move(CoroutineList1);
    CoroutineList.clear();
    CoroutineList1.clear();
}

}  // namespace BF::wThread
