#pragma once
// The routine type shared by the engine's routines, the framework's resumable
// tasks and hot code: an enumerator of steps written as a C++20 coroutine.
//
//   rt::Routine Blink() {
//       co_yield nullptr;                       // wait one frame
//       co_yield rt::MakeRef<WaitForSeconds>(1); // a wait object the runner understands
//       co_yield Child();                       // a nested routine, run by the runner
//   }
//
// Like an enumerator, nothing runs until the first MoveNext(). An exception
// thrown by the body leaves MoveNext(); the routine is then finished.
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <utility>

#include "runtime/Object.h"
#include "runtime/RefCounted.h"

namespace rt {

class Routine;

// What the last step yielded.
class YieldValue {
public:
    enum class Kind { None, Object, Nested };

    Kind kind() const noexcept { return kind_; }
    bool IsNone() const noexcept { return kind_ == Kind::None; }
    // The yielded wait object (Kind::Object); null otherwise.
    const Ref<RefCounted>& object() const noexcept { return object_; }
    template <class T>
    T* As() const noexcept { return dynamic_cast<T*>(object_.get()); }
    // Hands the yielded nested routine to the runner (Kind::Nested); the value
    // reads as None afterwards.
    Routine TakeNested();

    void SetNone() noexcept;
    void SetObject(Ref<RefCounted> o) noexcept;
    void SetNested(Routine&& r);

    YieldValue();
    ~YieldValue();
    YieldValue(YieldValue&&) noexcept;
    YieldValue& operator=(YieldValue&&) noexcept;

private:
    Kind kind_ = Kind::None;
    Ref<RefCounted> object_;
    std::unique_ptr<Routine> nested_;
};

class Routine {
public:
    struct promise_type {
        YieldValue current;
        std::exception_ptr error;

        Routine get_return_object() noexcept {
            return Routine(std::coroutine_handle<promise_type>::from_promise(*this));
        }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() noexcept {}
        void unhandled_exception() noexcept { error = std::current_exception(); }

        std::suspend_always yield_value(std::nullptr_t) noexcept {
            current.SetNone();
            return {};
        }
        std::suspend_always yield_value(Routine&& nested) {
            current.SetNested(std::move(nested));
            return {};
        }
        template <class T>
        std::suspend_always yield_value(Ref<T> object) noexcept {
            current.SetObject(Ref<RefCounted>(std::move(object)));
            return {};
        }
    };

    // A step function written by hand: fills the yielded value and returns
    // false when the routine has ended.
    using StepFunction = std::function<bool(YieldValue&)>;

    Routine() noexcept = default;
    explicit Routine(StepFunction step);
    Routine(Routine&& o) noexcept;
    Routine& operator=(Routine&& o) noexcept;
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine();

    // Runs to the next yield. False when the routine has ended (or is empty).
    // Rethrows an exception raised by the body.
    bool MoveNext();
    YieldValue& Current() noexcept;
    bool Valid() const noexcept { return handle_ || step_; }
    bool Done() const noexcept;
    explicit operator bool() const noexcept { return Valid(); }

private:
    explicit Routine(std::coroutine_handle<promise_type> h) noexcept : handle_(h) {}
    void Reset() noexcept;

    std::coroutine_handle<promise_type> handle_;
    std::unique_ptr<StepFunction> step_;
    std::unique_ptr<YieldValue> stepValue_;
    bool stepDone_ = false;
};

// A routine boxed in an Object, registered as "System.Collections.IEnumerator":
// methods called by name may return a routine (a hot Init that the caller
// then steps), and Object(std::move(routine)) boxes one.
//
//   rt::Object result = method->Call(target, app);
//   if (rt::Routine* r = rt::BoxedRoutine::Of(result)) while (r->MoveNext()) ...
class BoxedRoutine final : public Instance {
public:
    explicit BoxedRoutine(Routine r) noexcept : routine(std::move(r)) {}
    // The routine held in `o`; null when `o` holds none.
    static Routine* Of(const Object& o) noexcept;
    Routine routine;
};

template <>
struct HasOwnBoxing<Routine> : std::true_type {};
template <>
struct Boxing<Routine> {
    static const Type* GetType() noexcept;
    static Object Box(Routine&& r);
    static bool Is(const Object& o) noexcept { return BoxedRoutine::Of(o) != nullptr; }
};

}  // namespace rt
