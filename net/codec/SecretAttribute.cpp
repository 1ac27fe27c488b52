/*
 * Decides whether a message type can hold a value that must stay out of logs, by walking the types
 * of its fields and caching the answer for the type that was asked about.
 */
#include "net/codec/SecretAttribute.h"

#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include "runtime/Builder.h"

namespace BF::Network {

DURU_REGISTER_TYPES(RegisterNetSecretAttribute) {
    rt::Class<SecretAttribute>(m, "BF.Network.SecretAttribute");
}

bool IsSecretField(const rt::FieldInfo* field) {
    static const rt::Type* const marker = rt::TypeOf<rt::Ref<SecretAttribute>>();
    return field && marker && field->IsDefined(marker);
}

namespace {

bool Walk(const rt::Type* type, std::unordered_set<const rt::Type*>& seen) {
    if (!type || type->IsPrimitive() || type->IsEnum() || type->Kind() == rt::TypeKind::String) return false;
    // Ends cycles, such as a message with a field of its own type. False may therefore mean only
    // "already being visited", which is why HoldsSecret caches the root's answer and not those of
    // nested types.
    if (!seen.insert(type).second) return false;
    if (type->IsArray()) return Walk(type->ElementType(), seen);
    // A generic container is judged by its arguments alone; its own fields are not read.
    if (type->GenericTypeDefinition()) {
        for (const rt::Type* arg : type->GenericArguments())
            if (Walk(arg, seen)) return true;
        return false;
    }
    for (const rt::FieldInfo* field : type->GetFields()) {
        if (IsSecretField(field)) return true;
        if (Walk(field->FieldType(), seen)) return true;
    }
    return false;
}

}  // namespace

bool HoldsSecret(const rt::Type* type) {
    if (!type) return false;
    static std::mutex mutex;
    static std::unordered_map<const rt::Type*, bool> cache;
    {
        std::lock_guard lock(mutex);
        if (auto it = cache.find(type); it != cache.end()) return it->second;
    }
    // The walk runs unlocked, so two threads may both do it; emplace keeps the first of two equal
    // answers.
    std::unordered_set<const rt::Type*> seen;
    const bool holds = Walk(type, seen);
    std::lock_guard lock(mutex);
    cache.emplace(type, holds);
    return holds;
}

}  // namespace BF::Network
