#pragma once
// The goal "check:ANSWER": the in-game version check (BF::CheckVersion::
// CheckUpdate) run once, met when it answers ANSWER ("Program", "Resources"
// or "Null"). The launcher starts it when the goal becomes the current one
// and the script, when there is one, has played to its end, so a script can
// wait for something outside (a server change) first. Main thread only.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "resources/update/CheckVersion.h"

namespace launcher {

class VersionCheckGoal {
public:
    using Answer = BF::CheckVersion::UpdateType;

    // The answer named by its text, or none.
    static std::optional<Answer> Parse(std::string_view text);
    static const char* Name(Answer answer);

    explicit VersionCheckGoal(Answer expected) : expected_(expected) {}
    // Stops watching the check's answers (an answer still to come is dropped).
    ~VersionCheckGoal();
    VersionCheckGoal(const VersionCheckGoal&) = delete;
    VersionCheckGoal& operator=(const VersionCheckGoal&) = delete;

    Answer expected() const noexcept { return expected_; }
    bool started() const noexcept { return state_ != nullptr; }
    // Runs the check; later calls do nothing.
    void Start();
    // The first answer given since Start, or none yet.
    std::optional<Answer> answer() const { return state_ ? state_->answer : std::nullopt; }
    bool Met() const { return answer() == expected_; }

private:
    struct State {
        std::optional<Answer> answer;
    };
    Answer expected_;
    std::shared_ptr<State> state_;
    BF::CheckVersion::OnAnswer previous_;
};

}  // namespace launcher
