/*
 * Answers questions about reachability, interface addresses and host addresses. Reachability is a
 * stored atomic value. Both address lists check for a fixed list under the mutex first and
 * otherwise query the system anew on each call, outside the lock, since name resolution can take
 * long.
 */
#include "device/Network.h"

#include <arpa/inet.h>
#include <net/if.h>
#include <netdb.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <mutex>

#include "device/DeviceFiles.h"

namespace device {
namespace {

std::atomic<NetworkReachability> g_reachability{NetworkReachability::ReachableViaLocalAreaNetwork};
std::mutex g_lock;
// No value means ask the machine; an empty list is a valid fixed answer and means no addresses.
std::optional<std::vector<std::string>> g_hardware;
std::optional<std::vector<std::string>> g_host;

// "02:42:ac:11:00:02\n" -> "0242AC110002".
std::string AddressText(const std::string& sysText) {
    // Keeps hexadecimal digits alone, which drops the colons and the trailing newline in one pass.
    std::string out;
    for (char c : sysText)
        if (std::isxdigit(static_cast<unsigned char>(c))) out.push_back(char(std::toupper(static_cast<unsigned char>(c))));
    return out;
}

std::vector<std::string> MachineHardwareAddresses() {
    std::vector<std::string> out;
    struct if_nameindex* names = if_nameindex();
    if (!names) return out;
    // The system ends the array with an entry whose index is 0 and whose name is null.
    for (struct if_nameindex* n = names; n->if_index != 0 && n->if_name; ++n) {
        std::string text;
        try {
            // Reads the disk directly, so a reader set through DeviceFiles::SetReader does not
            // affect this list.
            if (auto t = DeviceFiles::ReadFromDisk(std::string("/sys/class/net/") + n->if_name + "/address"))
                text = AddressText(*t);
        } catch (...) {
            // An interface whose address cannot be read counts as one without.
        }
        // Added even when empty, so the list has one entry per interface and positions still match
        // the system's order.
        out.push_back(std::move(text));
    }
    if_freenameindex(names);
    return out;
}

std::vector<std::string> MachineHostAddresses() {
    std::vector<std::string> out;
    char host[256] = {};
    // One byte less than the buffer, which starts zeroed, so the name stays terminated even if it
    // is cut off.
    if (gethostname(host, sizeof host - 1) != 0) return out;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    // Without a socket type the resolver would usually list each address several times, once for
    // each type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &list) != 0) return out;
    for (addrinfo* a = list; a; a = a->ai_next) {
        // INET6_ADDRSTRLEN is the longer of the two text sizes, so the buffer fits IPv4 as well.
        char text[INET6_ADDRSTRLEN] = {};
        const void* addr = nullptr;
        // The address sits at a different place in each family's structure; entries of other
        // families leave addr null and are skipped.
        if (a->ai_family == AF_INET) addr = &reinterpret_cast<sockaddr_in*>(a->ai_addr)->sin_addr;
        else if (a->ai_family == AF_INET6) addr = &reinterpret_cast<sockaddr_in6*>(a->ai_addr)->sin6_addr;
        if (addr && inet_ntop(a->ai_family, addr, text, sizeof text)) out.emplace_back(text);
    }
    freeaddrinfo(list);
    return out;
}

}  // namespace

NetworkReachability Network::internetReachability() noexcept { return g_reachability.load(); }
void Network::internetReachability(NetworkReachability value) noexcept { g_reachability.store(value); }

std::vector<std::string> Network::HardwareAddresses() {
    {
        std::lock_guard lock(g_lock);
        if (g_hardware) return *g_hardware;
    }
    return MachineHardwareAddresses();
}

std::vector<std::string> Network::HostAddresses() {
    {
        std::lock_guard lock(g_lock);
        if (g_host) return *g_host;
    }
    return MachineHostAddresses();
}

void Network::SetHardwareAddresses(std::optional<std::vector<std::string>> addresses) {
    std::lock_guard lock(g_lock);
    g_hardware = std::move(addresses);
}

void Network::SetHostAddresses(std::optional<std::vector<std::string>> addresses) {
    std::lock_guard lock(g_lock);
    g_host = std::move(addresses);
}

}  // namespace device
