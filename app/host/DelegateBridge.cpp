/*
 * Makes the session's reflective call and keeps its return value, ignoring the int argument.
 */
#include "app/host/DelegateBridge.h"

namespace IL {

void DelegateBridge::Invoke(int) {
    if (!methodInfo) throw rt::NullReferenceException();
    const rt::Object args[] = {rt::Object(paramList)};
    result = methodInfo->Invoke(rt::Object(), args);
}

}  // namespace IL
