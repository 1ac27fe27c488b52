#pragma once
// "BF.Network.SecretAttribute": marks a message field whose value must never
// reach a log. Packet::ToString writes such a field as "***" at any depth, and
// a failed decode of a type that holds one (directly or in a nested message)
// logs only the body's length, not its bytes.
#include "runtime/Type.h"

namespace BF::Network {

class SecretAttribute final : public rt::Attribute {};

// Whether the field carries the marker.
bool IsSecretField(const rt::FieldInfo* field);
// Whether the type, or a message type reachable through its fields (element
// and argument types of containers included), has a secret field. Cached per
// type; safe from any thread.
bool HoldsSecret(const rt::Type* type);

}  // namespace BF::Network
