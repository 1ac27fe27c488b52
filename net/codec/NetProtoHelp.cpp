/*
 * Resolves message type names and module numbers for the protocol code, and offers reusable
 * dictionaries and value copying. The lookups read one immutable snapshot through an atomic
 * pointer and take no lock. ResetType, SetModuleName and Clear each build a whole new snapshot and
 * publish it under g_writeMutex. The dictionary queue behind send_data and Free is separate and
 * takes no lock, so its callers must not run at the same time.
 */
#include "net/codec/NetProtoHelp.h"

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "app/host/ILHelp.h"
#include "core/log/Log.h"
#include "runtime/Exception.h"
#include "runtime/Format.h"
#include "runtime/Registry.h"

namespace BF::Network::NetProto {

namespace {

// Together with std::equal_to<>, is_transparent lets find take a string_view without building a
// std::string.
struct NameHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};

// One published state of both tables. A snapshot is never changed once
// published; replaced ones are kept, so a reader on another thread never
// sees one freed under it (resets happen a few times per run).
struct Tables {
    std::unordered_map<std::string, const rt::Type*, NameHash, std::equal_to<>> types;
    std::unordered_map<int16_t, std::string> moduleNames;
};

std::atomic<const Tables*> g_current{nullptr};
std::mutex g_writeMutex;
std::vector<std::unique_ptr<const Tables>>& Retired() {
    static std::vector<std::unique_ptr<const Tables>> retired;
    return retired;
}

// Before the first Publish this answers a shared empty table, so lookups find nothing instead of
// following a null pointer.
const Tables& Current() {
    static const Tables empty;
    const Tables* t = g_current.load(std::memory_order_acquire);
    return t ? *t : empty;
}

void Publish(std::unique_ptr<Tables> next) {
    // Called with g_writeMutex held.
    g_current.store(next.get(), std::memory_order_release);
    // Moving the unique_ptr does not move the Tables, so the pointer just stored stays valid.
    Retired().push_back(std::move(next));
}

std::deque<rt::Ref<rt::Dictionary>>& SendDatas() {
    static std::deque<rt::Ref<rt::Dictionary>> queue;
    return queue;
}

}  // namespace

// The new tables are built in full before the lock is taken, so a throw on the way leaves the old
// ones in force. They start empty, which drops names given through SetModuleName.
void Help::ResetType() {
    auto next = std::make_unique<Tables>();
    for (const rt::Type* type : rt::Registry::Instance().Framework().Types()) {
        if (type->Namespace() != FrameworkNamespace) continue;
        if (!next->types.emplace(type->Name(), type).second)
            throw rt::Exception(rt::Format("NetProto.Help.ResetType: two framework message types named {0} ({1})",
                                           type->Name(), type->FullName()));
    }
    zel::IL::Help::ForEach([&](const rt::Type* type) {
        // emplace does not overwrite, so a framework type wins over a hot one of the same name.
        if (type && type->Namespace() == HotNamespace) next->types.emplace(type->Name(), type);
    });

    const rt::Type* all = zel::IL::Help::GetTypeByFullName(ModuleType);
    if (!all) throw rt::Exception(rt::Format("NetProto.Help.ResetType: type {0} not find!", ModuleType));
    static const rt::Type* const int32Type = rt::TypeOf<int32_t>();
    // Each static field gives one module: its value is the id and its name the module's name. A
    // field Mail holding 12 makes GetModuleName(12) answer "Mail".
    for (const rt::FieldInfo* field : all->GetFields(true)) {
        if (!field->IsStatic()) continue;
        const rt::Object value = field->GetValue({});
        if (value.GetType() != int32Type)
            throw rt::Exception(rt::Format("NetProto.Help.ResetType: {0}.{1} is not a 32-bit integer", ModuleType,
                                           field->Name()));
        next->moduleNames[int16_t(value.As<int32_t>())] = field->Name();
    }
    std::lock_guard lock(g_writeMutex);
    Publish(std::move(next));
}

const rt::Type* Help::Get(std::string_view name) {
    const Tables& t = Current();
    auto it = t.types.find(name);
    return it == t.types.end() ? nullptr : it->second;
}

const rt::Type* Help::GetByDef(std::string_view fullName) {
    // Only the part after the last dot counts: "a.b.Color" looks up "Color", and a name without a
    // dot is used whole.
    const size_t dot = fullName.rfind('.');
    return Get(dot == std::string_view::npos ? fullName : fullName.substr(dot + 1));
}

std::string Help::GetModuleName(int16_t id) {
    const Tables& t = Current();
    auto it = t.moduleNames.find(id);
    // An unknown id answers its own digits, so 7 gives "7".
    return it == t.moduleNames.end() ? std::to_string(id) : it->second;
}

void Help::SetModuleName(int16_t id, std::string name) {
    // Held from the copy to the publish; otherwise two writers could copy the same snapshot and
    // one change would be lost.
    std::lock_guard lock(g_writeMutex);
    auto next = std::make_unique<Tables>(Current());
    next->moduleNames[id] = std::move(name);
    Publish(std::move(next));
}

void Help::Clear() {
    std::lock_guard lock(g_writeMutex);
    Publish(std::make_unique<Tables>());
}

// Reuses the map freed longest ago, which Free has already emptied, or makes a new one.
rt::Ref<rt::Dictionary> Help::send_data() {
    auto& queue = SendDatas();
    if (!queue.empty()) {
        rt::Ref<rt::Dictionary> map = std::move(queue.front());
        queue.pop_front();
        return map;
    }
    return rt::Dictionary::New(rt::TypeOf<std::string>(), rt::TypeOf<rt::Object>());
}

// The caller must not touch the map afterwards or free it twice, as send_data will hand the same
// object out again.
void Help::Free(const rt::Ref<rt::Dictionary>& map) {
    if (!map) return;
    map->Clear();
    SendDatas().push_back(map);
}

// Copies only the container itself and leaves its elements to the callback, which decides how deep
// the copy goes. Null, value types, strings and empty arrays come back as they are, while an empty
// list or dictionary gives a new one.
rt::Object Help::Copy(const rt::Object& value, const CopyFn& copy) {
    if (value.IsNull()) return value;
    const rt::Type* type = value.GetType();
    if (type->IsValueType() || type->Kind() == rt::TypeKind::String) return value;
    if (rt::Array* array = rt::AsArray(value)) {
        if (array->Count() == 0) return value;
        rt::Ref<rt::Array> result = rt::Array::New(array->ElementType(), array->Count());
        for (size_t i = 0; i < array->Count(); ++i) result->Set(i, copy(array->Get(i)));
        return rt::Object(result);
    }
    if (rt::List* list = rt::AsList(value)) {
        rt::Ref<rt::List> result = rt::List::New(list->ElementType(), list->Count());
        for (size_t i = 0; i < list->Count(); ++i) result->Add(copy(list->Get(i)));
        return rt::Object(result);
    }
    if (rt::Dictionary* map = rt::AsDictionary(value)) {
        rt::Ref<rt::Dictionary> result = rt::Dictionary::New(map->KeyType(), map->ValueType(), map->Count());
        for (const auto& entry : map->Entries()) result->Add(copy(entry.key), copy(entry.value));
        return rt::Object(result);
    }
    // Any other class is not copied: the call is logged and answers null.
    Log::Error("Copy type is class!");
    return {};
}

rt::ListOf<std::string> Help::CopyString(const rt::ListOf<std::string>& list) {
    if (!list) return {};
    auto result = rt::ListOf<std::string>::New(list.Count());
    for (size_t i = 0; i < list.Count(); ++i) result.Add(list[i]);
    return result;
}

}  // namespace BF::Network::NetProto
