#pragma once
// The device's network facts: reachability of the internet (settable: the
// desktop cannot tell carrier data from a local network), the hardware
// addresses of its interfaces and the addresses of its own host name.
// Tests may put fixed lists in place of the machine's.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace device {

enum class NetworkReachability : int32_t {
    NotReachable = 0,
    ReachableViaCarrierDataNetwork = 1,
    ReachableViaLocalAreaNetwork = 2,
};

class Network {
public:
    // ReachableViaLocalAreaNetwork until set. Any thread.
    static NetworkReachability internetReachability() noexcept;
    static void internetReachability(NetworkReachability value) noexcept;

    // Each interface's hardware address as upper-case hexadecimal digits
    // without separators ("0242AC110002"), in the system's interface order.
    static std::vector<std::string> HardwareAddresses();
    // The addresses this host's own name resolves to, as text, in the
    // resolver's order (IPv4 as "10.0.0.5", IPv6 as "fe80::1"); empty when
    // the name does not resolve.
    static std::vector<std::string> HostAddresses();

    // Fixed answers for tests; none goes back to the machine's.
    static void SetHardwareAddresses(std::optional<std::vector<std::string>> addresses);
    static void SetHostAddresses(std::optional<std::vector<std::string>> addresses);
};

}  // namespace device
