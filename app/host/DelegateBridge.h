#pragma once
// IL::DelegateBridge: calls a static method with its arguments gathered in
// one list: start a session, add the arguments, Invoke, read the out
// arguments and the result back, end the session.
#include <cstddef>

#include "runtime/Collections.h"
#include "runtime/Type.h"

namespace IL {

class DelegateBridge {
public:
    explicit DelegateBridge(const rt::MethodInfo* method) : methodInfo(method) {}

    void InvokeSessionStart() { paramList = rt::List::New(rt::TypeOf<rt::Object>()); }
    template <class T>
    void InParam(const T& p) {
        Params().Add(rt::Object(p));
    }
    // The whole array goes in as one argument.
    template <class T>
    void InParams(const rt::ArrayOf<T>& array) {
        Params().Add(rt::Object(array));
    }
    // Calls the method with the argument list itself as its one argument.
    // Whatever the method raises goes to the caller.
    void Invoke(int nRet);
    template <class T>
    void OutParam(int position, T& value) const {
        if (position < 0) throw rt::IndexOutOfRangeException("Index was out of range.");
        value = Params().Get(size_t(position)).template As<T>();
    }
    template <class T>
    T InvokeSessionEndWithResult() const {
        return result.template As<T>();
    }
    void InvokeSessionEnd() {
        paramList.reset();
        result = rt::Object();
    }

    const rt::MethodInfo* methodInfo;
    rt::Ref<rt::List> paramList;
    rt::Object result;

private:
    rt::List& Params() const {
        if (!paramList) throw rt::NullReferenceException();
        return *paramList;
    }
};

}  // namespace IL
