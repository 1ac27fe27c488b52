#pragma once
// The goal "logic:NAME": a boolean field or property of the application's
// logic instance (the hot logic type made by App.Init), read by name through
// the runtime's registry. Main thread only.
#include <chrono>
#include <string>

namespace launcher {

class LogicGoal {
public:
    explicit LogicGoal(std::string name) : name_(std::move(name)) {}

    const std::string& name() const noexcept { return name_; }
    // True when the member reads true. No instance yet, no such member or a
    // member that is not a boolean read false; `note` gets a line for each of
    // those the first time it happens (empty otherwise). A member that gave no
    // boolean is read again on the same instance only a second later.
    bool Met(std::string& note);

private:
    std::string name_;
    bool notedNoInstance_ = false;
    bool notedNoMember_ = false;
    // The logic instance whose member gave no boolean (compared, never used),
    // and when to read it again.
    const void* givenUp_ = nullptr;
    std::chrono::steady_clock::time_point retryAt_;
};

}  // namespace launcher
