#include "launcher/LogicGoal.h"

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>

#include "app/host/App.h"
#include "app/host/RefType.h"
#include "runtime/Type.h"

namespace launcher {

namespace {

// A whole text as a finite number, or nothing.
std::optional<double> Number(const std::string& text) {
    if (text.empty() || std::isspace(static_cast<unsigned char>(text.front()))) return std::nullopt;
    errno = 0;
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    if (errno != 0 || end != text.c_str() + text.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

bool IsNumber(const rt::Object& value) {
    return value.Is<int8_t>() || value.Is<uint8_t>() || value.Is<int16_t>() || value.Is<uint16_t>() ||
           value.Is<int32_t>() || value.Is<uint32_t>() || value.Is<int64_t>() || value.Is<uint64_t>() ||
           value.Is<float>() || value.Is<double>();
}

}  // namespace

LogicGoalText SplitLogicGoal(const std::string& text) {
    const size_t eq = text.find('=');
    if (eq == std::string::npos) return {text, std::nullopt};
    return {text.substr(0, eq), text.substr(eq + 1)};
}

bool LogicGoal::Met(std::string& note) {
    note.clear();
    BF::App* app = BF::App::my();
    const rt::Ref<zel::RefType>* logic = app ? &app->refType() : nullptr;
    if (!logic || !*logic || (*logic)->Instance().IsNull()) {
        if (!notedNoInstance_)
            note = "goal: no logic instance yet; logic." + name_ +
                   (expected_ ? " is not yet " + *expected_ : " reads false");
        notedNoInstance_ = true;
        lastRead_.clear();
        return false;
    }
    // A member that gave nothing usable is read again on the same instance
    // only after a second: a getter that throws would log its error every frame.
    const void* instance = logic->get();
    const auto now = std::chrono::steady_clock::now();
    if (instance == givenUp_ && now < retryAt_) return false;
    const auto giveUp = [&](std::string why) {
        if (!notedNoMember_) note = "goal: the logic instance " + (*logic)->FullName() + " " + why;
        notedNoMember_ = true;
        givenUp_ = instance;
        retryAt_ = now + std::chrono::seconds(1);
        return false;
    };
    rt::Object value = (*logic)->TryGetField(name_);
    if (value.IsNull()) value = (*logic)->TryGetProperty(name_);
    if (!expected_) {
        if (value.IsNull() || !value.Is<bool>())
            return giveUp("has no boolean field or property \"" + name_ + "\"; it reads false");
        lastRead_ = value.As<bool>() ? "true" : "false";
        return value.As<bool>();
    }
    // A string member that reads null (an empty string) is "", not missing:
    // only a member the type does not have gives nothing at all.
    if (value.IsNull()) {
        const rt::Type* type = (*logic)->Type();
        const rt::FieldInfo* field = type ? type->GetField(name_) : nullptr;
        const rt::PropertyInfo* property = field || !type ? nullptr : type->GetProperty(name_);
        const rt::Type* memberType = field      ? field->FieldType()
                                     : property ? property->PropertyType()
                                                : nullptr;
        if (!field && !property)
            return giveUp("has no field or property \"" + name_ + "\"; logic." + name_ + "=" + *expected_ +
                          " is not met");
        if (memberType != rt::TypeOf<std::string>())
            return giveUp("gave nothing for \"" + name_ + "\"; logic." + name_ + "=" + *expected_ +
                          " is not met");
        // The tolerant reads give nothing for a getter that threw as well:
        // read once more, letting it raise, so a failure never counts as "".
        try {
            const rt::Object self = (*logic)->Instance();
            (void)(field ? field->GetValue(self) : property->GetValue(self));
        } catch (...) {
            return giveUp("could not read \"" + name_ + "\"; logic." + name_ + "=" + *expected_ + " is not met");
        }
        lastRead_.clear();
        return expected_->empty();
    }
    if (value.Is<bool>()) {
        if (*expected_ != "true" && *expected_ != "false")
            return giveUp("has a boolean \"" + name_ + "\"; it is compared only with true or false, not \"" +
                          *expected_ + "\"");
        lastRead_ = value.As<bool>() ? "true" : "false";
        return lastRead_ == *expected_;
    }
    lastRead_ = value.ToString();
    if (IsNumber(value)) {
        const std::optional<double> want = Number(*expected_), have = Number(lastRead_);
        if (!want)
            return giveUp("has a number \"" + name_ + "\"; it is compared only with a number, not \"" +
                          *expected_ + "\"");
        return have && *have == *want;
    }
    return lastRead_ == *expected_;
}

}  // namespace launcher
