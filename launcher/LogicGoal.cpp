#include "launcher/LogicGoal.h"

#include <chrono>

#include "app/host/App.h"
#include "app/host/RefType.h"

namespace launcher {

bool LogicGoal::Met(std::string& note) {
    note.clear();
    BF::App* app = BF::App::my();
    const rt::Ref<zel::RefType>* logic = app ? &app->refType() : nullptr;
    if (!logic || !*logic || (*logic)->Instance().IsNull()) {
        if (!notedNoInstance_) note = "goal: no logic instance yet; logic." + name_ + " reads false";
        notedNoInstance_ = true;
        return false;
    }
    // A member that gave no boolean is read again on the same instance only
    // after a second: a getter that throws would log its error every frame.
    const void* instance = logic->get();
    const auto now = std::chrono::steady_clock::now();
    if (instance == givenUp_ && now < retryAt_) return false;
    rt::Object value = (*logic)->TryGetField(name_);
    if (value.IsNull()) value = (*logic)->TryGetProperty(name_);
    if (value.IsNull() || !value.Is<bool>()) {
        if (!notedNoMember_)
            note = "goal: the logic instance " + (*logic)->FullName() + " has no boolean field or property \"" +
                   name_ + "\"; it reads false";
        notedNoMember_ = true;
        givenUp_ = instance;
        retryAt_ = now + std::chrono::seconds(1);
        return false;
    }
    return value.As<bool>();
}

}  // namespace launcher
