#include "launcher/VersionCheckGoal.h"

namespace launcher {

std::optional<VersionCheckGoal::Answer> VersionCheckGoal::Parse(std::string_view text) {
    if (text == "Program") return Answer::Program;
    if (text == "Resources") return Answer::Resources;
    if (text == "Null") return Answer::Null;
    return std::nullopt;
}

const char* VersionCheckGoal::Name(Answer answer) {
    switch (answer) {
        case Answer::Program:
            return "Program";
        case Answer::Resources:
            return "Resources";
        case Answer::Null:
            return "Null";
    }
    return "?";
}

VersionCheckGoal::~VersionCheckGoal() {
    if (state_) BF::CheckVersion::onAnswered = std::move(previous_);
}

void VersionCheckGoal::Start() {
    if (state_) return;
    state_ = std::make_shared<State>();
    previous_ = BF::CheckVersion::onAnswered;
    // The watcher holds the record itself: an answer after this goal is gone
    // lands in a record no one reads.
    BF::CheckVersion::onAnswered = [state = state_, previous = previous_](Answer a) {
        if (!state->answer) state->answer = a;
        if (previous) previous(a);
    };
    BF::CheckVersion::CheckUpdate(nullptr);
}

}  // namespace launcher
