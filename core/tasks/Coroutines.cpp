/*
 * Keeps an owner's list of task handles in step with the shared runner: a started task is added,
 * and its end handler or a cancel takes it out.
 */
#include "core/tasks/Coroutines.h"

#include <algorithm>

#include "core/log/Log.h"
#include "core/tasks/MainCoroutine.h"

namespace BF {

Coroutines::~Coroutines() {
    // The end handlers capture this, so they must go before the owner does.
    for (auto& ic : enumerators) ic->onEnd(nullptr);
}

rt::Ref<IC> Coroutines::BeginCoroutine(rt::Routine routine) {
    auto runner = MainCoroutine::Instance();
    if (!runner) {
        Log::Error("BeginCoroutine: no MainCoroutine!");
        return nullptr;
    }
    rt::Ref<IC> ic = runner->BeginCoroutine(std::move(routine));
    // A task that ended in its first step gives null and is not listed.
    if (ic) {
        enumerators.push_back(ic);
        ic->onEnd([this](const rt::Ref<IC>& ended) { OnEndCoroutine(ended); });
    }
    return ic;
}

void Coroutines::OnEndCoroutine(const rt::Ref<IC>& ic) {
    auto it = std::find(enumerators.begin(), enumerators.end(), ic);
    if (it == enumerators.end()) {
        Log::Error("OnEndCoroutine not find ic!");
        return;
    }
    enumerators.erase(it);
}

void Coroutines::EndCoroutine(const rt::Routine& routine) {
    auto it = std::find_if(enumerators.begin(), enumerators.end(),
                           [&](const rt::Ref<IC>& ic) { return &ic->enumerator() == &routine; });
    if (it == enumerators.end()) return;
    rt::Ref<IC> ic = std::move(*it);
    enumerators.erase(it);
    ic->cannel();
}

void Coroutines::EndAllCoroutine() {
    // Empties the member list first, so cancelling walks a list nothing else changes.
    auto all = std::move(enumerators);
    enumerators.clear();
    for (auto& ic : all) ic->cannel();
}

}  // namespace BF
