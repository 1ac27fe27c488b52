/*
 * Holds one process-wide event sink, made on first access, which the two empty() overloads read
 * and replace without a lock.
 */
#include "net/transport/SCEvent.h"

namespace BF::Network {

namespace {

std::shared_ptr<SocketClientEvent>& Shared() {
    static std::shared_ptr<SocketClientEvent> value = std::make_shared<EmptyEvent>();
    return value;
}

}  // namespace

const std::shared_ptr<SocketClientEvent>& EmptyEvent::empty() { return Shared(); }
void EmptyEvent::empty(std::shared_ptr<SocketClientEvent> value) { Shared() = std::move(value); }

}  // namespace BF::Network
