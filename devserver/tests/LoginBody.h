#pragma once
// A LoginReq {account, password, time} body as the client's codec writes it
// (short texts only), for the game server's tests and the load benchmark.
#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

inline std::vector<uint8_t> LoginBody(const std::string& account, const std::string& password) {
    std::vector<uint8_t> b = {0xF0, 0x0A, 0x03, 0xE0, uint8_t(account.size())};
    b.insert(b.end(), account.begin(), account.end());
    b.push_back(0xE0);
    b.push_back(uint8_t(password.size()));
    b.insert(b.end(), password.begin(), password.end());
    b.push_back(0x01);
    return b;
}

}  // namespace testsupport
