#pragma once
// Text to enum value, for table cells, mapped JSON and server texts. The
// serializer's enum-by-name reader gives the same answers through this
// conversion.
#include <string_view>

#include "runtime/Object.h"

class Str2Enum {
public:
    // The enum value of `type` that `str` names:
    // - empty text: the int 0;
    // - a leading digit or '-': the text as an int, as a value of `type`;
    // - otherwise a member name, case as written, or names joined by ','
    //   (combined); blanks around names are ignored.
    // A malformed number, an unknown name or a type that is not an enum logs
    // the error (Log::Exception, then "type:{name} not find {text}!") and
    // gives the int 0.
    static rt::Object To(std::string_view str, const rt::Type* type);
};
