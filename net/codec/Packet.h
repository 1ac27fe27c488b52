#pragma once
// Texts of packets and message objects for log lines.
#include <cstdint>
#include <string>

#include "runtime/Object.h"

namespace BF::Network {

class Packet {
public:
    // "module:{1}, cmdid:{2}({3}) sn:{0}" with a protocol comment, else
    // "module:{1}, cmdid:{2} sn:{0}" (module name from NetProto::Help).
    static std::string toString(int16_t moduleid, int16_t cmdid, int64_t sn);
    // "null" for null; the value's own text for booleans, characters,
    // integers, strings, dates, doubles and enumerations; otherwise the
    // type's short name, a blank and the JSON text of its fields, with every
    // secret field at any depth written as "***". A failing JSON conversion
    // logs the exception and "obj type:{0}" and gives the value's own text.
    static std::string ToString(const rt::Object& obj);
};

}  // namespace BF::Network
