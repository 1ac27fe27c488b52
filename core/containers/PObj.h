#pragma once
// PObj<O>: a counted holder of one object with a release callback; the
// SubRef that brings the count to 0 calls free(obj).
#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <type_traits>
#include <utility>

#include "core/log/Log.h"
#include "runtime/Format.h"

namespace BF {

template <class O>
class PObj {
public:
    PObj(O o, std::function<void(O&)> f) : obj(std::move(o)), free(std::move(f)) {}
    virtual ~PObj() = default;

    int32_t refCount() const noexcept { return _refCount; }
    void AddRef() noexcept { ++_refCount; }
    // A throwing release callback is logged.
    void SubRef() {
        if (--_refCount != 0 || !free) return;
        try {
            free(obj);
        } catch (...) {
            Log::Exception(std::current_exception());
        }
    }
    // For classes that keep their own count: true exactly when it became 0.
    static bool SubRef(int32_t& count) noexcept { return --count == 0; }

    O obj;
    std::function<void(O&)> free;

protected:
    virtual std::string DebugInfo() {
        if constexpr (std::is_constructible_v<rt::FormatArg, const O&>) return rt::FormatArg(obj).ToString();
        else return "PObj";
    }

private:
    int32_t _refCount = 0;
};

}  // namespace BF
