#pragma once
// The client's message types by the short names the protocol description
// uses, the readable names of the module ids, and helpers the hot-update code
// builds and copies messages with.
//
// Message types live in the framework's namespace "BF.NetProto" and the
// hot-update code's "TQ.NetProto"; a framework type wins over a hot type of the
// same short name. Module names come from the static int fields of the hot
// type "TQ.Module.All".
//
// ResetType and SetModuleName run on the main thread while no connection is
// active; Get, GetByDef and GetModuleName read a published snapshot and need
// no lock on any thread. send_data and Free belong to the main thread.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "runtime/Collections.h"
#include "runtime/Type.h"

namespace BF::Network::NetProto {

class Help {
public:
    static constexpr std::string_view FrameworkNamespace = "BF.NetProto";
    static constexpr std::string_view HotNamespace = "TQ.NetProto";
    static constexpr std::string_view ModuleType = "TQ.Module.All";

    // Rebuilds the types and the module names. Two framework types of one
    // short name, a missing "TQ.Module.All" or a static field of it that is
    // not a 32-bit integer raise rt::Exception (the tables are left as they were).
    static void ResetType();

    // Null when absent.
    static const rt::Type* Get(std::string_view name);
    // The part after the last '.' looked up with Get (a name without dots whole).
    static const rt::Type* GetByDef(std::string_view fullName);

    // The name, or the id in decimal ("-3").
    static std::string GetModuleName(int16_t id);
    static void SetModuleName(int16_t id, std::string name);

    // A name-to-value map (string to object): a queued one, else new.
    static rt::Ref<rt::Dictionary> send_data();
    // Clears the map and queues it again (null does nothing).
    static void Free(const rt::Ref<rt::Dictionary>& map);

    using CopyFn = std::function<rt::Object(const rt::Object&)>;
    // A copy of a message value: arrays (an empty one answered as it is),
    // lists and maps element by element through `copy`; strings and values
    // unchanged; any other class logs "Copy type is class!" and gives null.
    static rt::Object Copy(const rt::Object& value, const CopyFn& copy);
    // A new list of the same strings; null for null.
    static rt::ListOf<std::string> CopyString(const rt::ListOf<std::string>& list);

    // Empties both tables (tests, restart).
    static void Clear();
};

}  // namespace BF::Network::NetProto
