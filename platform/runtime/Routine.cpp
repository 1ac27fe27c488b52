/*
 * Runs a routine in one of two forms behind a single interface: a C++20 coroutine held by handle_,
 * or a hand-written step function held by step_. MoveNext advances whichever is set, and Current
 * then exposes the YieldValue that the step filled in. A YieldValue holds a wait object or a
 * nested routine, not both, so each setter clears the other one. BoxedRoutine::Of finds the
 * routine again inside an Object.
 */
#include "runtime/Routine.h"

namespace rt {

// Defaulted here, not in the header, because nested_ is a unique_ptr to Routine, which is still
// incomplete where YieldValue is declared.
YieldValue::YieldValue() = default;
YieldValue::~YieldValue() = default;
YieldValue::YieldValue(YieldValue&&) noexcept = default;
YieldValue& YieldValue::operator=(YieldValue&&) noexcept = default;

void YieldValue::SetNone() noexcept {
    kind_ = Kind::None;
    object_.reset();
    nested_.reset();
}

void YieldValue::SetObject(Ref<RefCounted> o) noexcept {
    nested_.reset();
    object_ = std::move(o);
    kind_ = object_ ? Kind::Object : Kind::None;
}

void YieldValue::SetNested(Routine&& r) {
    object_.reset();
    nested_ = std::make_unique<Routine>(std::move(r));
    // An empty routine is stored as None, so Kind::Nested means there is something to step.
    kind_ = nested_->Valid() ? Kind::Nested : Kind::None;
    if (kind_ == Kind::None) nested_.reset();
}

Routine YieldValue::TakeNested() {
    Routine r;
    if (kind_ == Kind::Nested && nested_) r = std::move(*nested_);
    nested_.reset();
    kind_ = Kind::None;
    return r;
}

Routine::Routine(StepFunction step)
    : step_(std::make_unique<StepFunction>(std::move(step))), stepValue_(std::make_unique<YieldValue>()) {}

// A coroutine handle does not own its frame and moving it merely copies it, so the source must be
// emptied or both routines would destroy the same frame.
Routine::Routine(Routine&& o) noexcept
    : handle_(std::exchange(o.handle_, {})),
      step_(std::move(o.step_)),
      stepValue_(std::move(o.stepValue_)),
      stepDone_(o.stepDone_) {}

Routine& Routine::operator=(Routine&& o) noexcept {
    if (this != &o) {
        Reset();
        handle_ = std::exchange(o.handle_, {});
        step_ = std::move(o.step_);
        stepValue_ = std::move(o.stepValue_);
        stepDone_ = o.stepDone_;
    }
    return *this;
}

Routine::~Routine() { Reset(); }

void Routine::Reset() noexcept {
    // The coroutine suspends at its end instead of freeing itself, so done() stays callable and
    // the frame must be destroyed here.
    if (handle_) handle_.destroy();
    handle_ = {};
    step_.reset();
    stepValue_.reset();
    stepDone_ = false;
}

bool Routine::Done() const noexcept {
    if (handle_) return handle_.done();
    if (step_) return stepDone_;
    return true;
}

bool Routine::MoveNext() {
    if (handle_) {
        if (handle_.done()) return false;
        handle_.resume();
        auto& p = handle_.promise();
        if (p.error) {
            // The error is taken out before rethrowing, so it is reported once; the next call
            // finds the handle done and returns false.
            auto e = std::exchange(p.error, nullptr);
            p.current.SetNone();
            std::rethrow_exception(e);
        }
        if (handle_.done()) {
            p.current.SetNone();
            return false;
        }
        return true;
    }
    if (step_ && !stepDone_) {
        bool more = false;
        try {
            more = (*step_)(*stepValue_);
        } catch (...) {
            // A step function that threw counts as ended and is not called again.
            stepDone_ = true;
            stepValue_->SetNone();
            throw;
        }
        if (!more) {
            stepDone_ = true;
            stepValue_->SetNone();
        }
        return more;
    }
    return false;
}

YieldValue& Routine::Current() noexcept {
    static thread_local YieldValue empty;
    if (handle_) return handle_.promise().current;
    if (stepValue_) return *stepValue_;
    // The caller gets a mutable reference, so anything left in the fallback by earlier use is
    // cleared.
    empty.SetNone();
    return empty;
}

Routine* BoxedRoutine::Of(const Object& o) noexcept {
    const Type* t = Boxing<Routine>::GetType();
    // The exact type match is what makes the static_cast below valid.
    if (!t || o.kind() != ObjectKind::Ref || o.GetType() != t) return nullptr;
    return &static_cast<BoxedRoutine*>(const_cast<RefCounted*>(o.Counted()))->routine;
}

const Type* Boxing<Routine>::GetType() noexcept { return TypeOf<Ref<BoxedRoutine>>(); }

Object Boxing<Routine>::Box(Routine&& r) { return Object(New<BoxedRoutine>(std::move(r))); }

}  // namespace rt
