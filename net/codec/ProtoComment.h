#pragma once
// Comment texts of the protocol's commands, keyed by NetMgr::Combine(module,
// cmdid), loaded from the data file "protoComments.bytes":
//   count int16, then count times: module int16, cmdid int16, text
// (little-endian; a text is a 7-bit group byte length and its UTF-8 bytes).
// Load runs on the main thread; GetComment reads a published snapshot from
// any thread without a lock.
#include <cstdint>
#include <optional>
#include <string>

#include "runtime/Stream.h"

namespace BF::Network {

class ProtoComment {
public:
    static constexpr const char* FileName = "protoComments.bytes";

    // Reads the file through TextLoad.GetStream; without one the comments
    // stay as they are. A repeated key logs
    // "重复注释 module:{0}({1}) cmdid:{2}" and is skipped; a damaged file
    // raises its read error, and the comments read before it stay.
    static void Load();
    // The same from a stream (the file's content).
    static void Load(rt::Stream& stream);
    // The text, or none.
    static std::optional<std::string> GetComment(int16_t module, int16_t cmdid);
    static void Clear();
};

}  // namespace BF::Network
