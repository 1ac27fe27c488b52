#pragma once
// The goal "logic:NAME" or "logic:NAME=VALUE": a field or property of the
// application's logic instance (the hot logic type made by App.Init), read by
// name through the runtime's registry. Without a value the member must be a
// boolean that reads true; with one it must equal VALUE: a boolean "true" or
// "false", a number numerically (10001 and 10001.0 alike), anything else by
// its text, exactly. Main thread only.
#include <chrono>
#include <optional>
#include <string>

namespace launcher {

class LogicGoal {
public:
    explicit LogicGoal(std::string name, std::optional<std::string> expected = std::nullopt)
        : name_(std::move(name)), expected_(std::move(expected)) {}

    const std::string& name() const noexcept { return name_; }
    const std::optional<std::string>& expected() const noexcept { return expected_; }
    // The member's text as last read ("" before any read or when it could not be read).
    const std::string& lastRead() const noexcept { return lastRead_; }
    // True when the member reads true (or equals the expected value). No
    // instance yet, no such member, a member of the wrong kind (no boolean for
    // a plain goal; a boolean against a value other than true or false; a
    // number against a value that is no number) read false; `note` gets a
    // line for each of those the first time it happens (empty otherwise). A
    // member that gave nothing usable is read again on the same instance only
    // a second later.
    bool Met(std::string& note);

private:
    std::string name_;
    std::optional<std::string> expected_;
    std::string lastRead_;
    bool notedNoInstance_ = false;
    bool notedNoMember_ = false;
    // The logic instance whose member gave nothing usable (compared, never
    // used), and when to read it again.
    const void* givenUp_ = nullptr;
    std::chrono::steady_clock::time_point retryAt_;
};

// Splits the text after "logic:" at its first '=' into the member's name and
// the expected value (none without a '=').
struct LogicGoalText {
    std::string name;
    std::optional<std::string> expected;
};
LogicGoalText SplitLogicGoal(const std::string& text);

}  // namespace launcher
