#pragma once
// Wait objects that engine routines yield.
#include <functional>

#include "runtime/RefCounted.h"

namespace engine {

// Resumes once the scaled time has advanced by `seconds` (never while the time scale is 0).
class WaitForSeconds final : public rt::RefCounted {
public:
    explicit WaitForSeconds(float s) : seconds(s) {}
    float seconds;
};

// Resumes once `seconds` of real time have passed, whatever the time scale.
class WaitForSecondsRealtime final : public rt::RefCounted {
public:
    explicit WaitForSecondsRealtime(float s) : seconds(s) {}
    float seconds;
};

// A wait the routine runner asks each frame, after Update.
class WaitCondition : public rt::RefCounted {
public:
    virtual bool keepWaiting() = 0;
};

// Resumes on the first frame on which the predicate holds.
class WaitUntil final : public WaitCondition {
public:
    explicit WaitUntil(std::function<bool()> p) : predicate_(std::move(p)) {}
    bool keepWaiting() override { return !predicate_(); }

private:
    std::function<bool()> predicate_;
};

// Resumes on the first frame on which the predicate fails.
class WaitWhile final : public WaitCondition {
public:
    explicit WaitWhile(std::function<bool()> p) : predicate_(std::move(p)) {}
    bool keepWaiting() override { return predicate_(); }

private:
    std::function<bool()> predicate_;
};

}  // namespace engine
