/*
 * Keeps the command comments as an immutable map behind an atomic pointer. Load fills a private
 * map and hands it to Publish, which swaps the pointer; GetComment does one acquire load and
 * searches whatever map it got. Replaced maps are retired, not freed, so a reader may go on using
 * an old one.
 */
#include "net/codec/ProtoComment.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <unordered_map>
#include <vector>

#include "core/log/Log.h"
#include "net/connection/NetMgr.h"
#include "net/codec/NetProtoHelp.h"
#include "resources/packs/TextLoad.h"

namespace BF::Network {

namespace {

using Comments = std::unordered_map<int32_t, std::string>;

// Published snapshots stay alive, as the type tables' do: a log line built on
// another thread never reads a map being replaced.
std::atomic<const Comments*> g_comments{nullptr};
// Guards g_retired and orders the publishers; readers do not take it.
std::mutex g_mutex;
std::vector<std::unique_ptr<const Comments>> g_retired;

void Publish(std::unique_ptr<Comments> next) {
    std::lock_guard lock(g_mutex);
    g_comments.store(next.get(), std::memory_order_release);
    g_retired.push_back(std::move(next));
}

}  // namespace

void ProtoComment::Load() {
    rt::Ref<rt::Stream> stream = TextLoad::GetStream(FileName);
    if (!stream) return;
    try {
        Load(*stream);
    } catch (...) {
        stream->Close();
        throw;
    }
    stream->Close();
}

void ProtoComment::Load(rt::Stream& stream) {
    auto next = std::make_unique<Comments>();
    rt::BinaryReader reader(stream);
    try {
        // A count of zero or less reads no entries and still publishes an empty map over the
        // previous one.
        const int16_t count = reader.ReadInt16();
        for (int i = 0; i < count; ++i) {
            const int16_t module = reader.ReadInt16();
            const int16_t cmdid = reader.ReadInt16();
            std::string text = reader.ReadString();
            const int32_t key = NetMgr::Combine(module, cmdid);
            // The text has already been read at this point, so skipping a repeated key leaves the
            // reader at the next entry, and the first text wins.
            if (next->count(key)) {
                try {
                    throw std::invalid_argument("An item with the same key has already been added. Key: " +
                                                std::to_string(key));
                } catch (const std::exception& e) {
                    Log::Error("重复注释 module:{0}({1}) cmdid:{2}", NetProto::Help::GetModuleName(module), module,
                               cmdid);
                    Log::Exception(e);
                }
                continue;
            }
            next->emplace(key, std::move(text));
        }
    } catch (...) {
        // What was read so far replaces the old map before the error goes on; if even the count
        // cannot be read, that is an empty map.
        Publish(std::move(next));
        throw;
    }
    Publish(std::move(next));
}

std::optional<std::string> ProtoComment::GetComment(int16_t module, int16_t cmdid) {
    const Comments* c = g_comments.load(std::memory_order_acquire);
    if (!c) return std::nullopt;
    auto it = c->find(NetMgr::Combine(module, cmdid));
    if (it == c->end()) return std::nullopt;
    return it->second;
}

void ProtoComment::Clear() { Publish(std::make_unique<Comments>()); }

}  // namespace BF::Network
