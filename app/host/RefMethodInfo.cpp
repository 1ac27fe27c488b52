/*
 * Invokes a given method and turns any exception into a log entry and a null result, so null alone
 * does not tell failure from a method that returned null.
 */
#include "app/host/RefMethodInfo.h"

#include "core/log/Log.h"

namespace zel {

rt::Object RefMethodInfo::InvokeMethod(const rt::MethodInfo* method, const rt::Object& instance,
                                       std::span<const rt::Object> args) {
    try {
        // Raised inside the try, so a null method is logged like a failed call.
        if (!method) throw rt::NullReferenceException();
        return method->Invoke(instance, args);
    } catch (...) {
        const rt::Type* t = instance.GetType();
        Log::Error("InvokeMethod instance :" + (t ? t->Name() : std::string("null")) + " name:" +
                   (method ? method->Name() : std::string("null")));
        Log::Exception(std::current_exception());
        return {};
    }
}

}  // namespace zel
