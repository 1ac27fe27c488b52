#pragma once
// Message types, a module-id type and a protocol description shared by the
// codec tests, the fuzz targets' seeds and the benchmarks.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "runtime/Collections.h"
#include "runtime/DateTime.h"
#include "runtime/Registry.h"

namespace nettest {

enum class Color { Red, Green, Blue };
enum class Shape { Round };  // not in the description

class Point : public rt::Instance {
public:
    int32_t x = 0;
    int32_t y = 0;
};
class PointEx : public Point {
public:
    int32_t z = 0;
};
class Msg : public rt::Instance {
public:
    int32_t a = 0;
    std::optional<std::string> s = "keep";
    rt::ListOf<int32_t> list;
    rt::Ref<Point> pt;
    Color color = Color::Red;
    int64_t l = 0;
    uint32_t u = 0;
    double d = 0;
    rt::DateTime when;
    rt::DictionaryOf<int32_t, std::string> map;
    rt::ArrayOf<uint8_t> bytes;
    rt::ListOf<uint8_t> small;
    uint16_t u16 = 0;
};
// Message texts may be null: an unset one goes as 01, not as "".
class Login : public rt::Instance {
public:
    std::optional<std::string> user;
    std::optional<std::string> password;
    rt::Ref<Point> pt;
};
class Wrap : public rt::Instance {
public:
    rt::Ref<Login> login;
    rt::ListOf<rt::Ref<Login>> all;
};
// A struct with a secret inside a class.
struct Key {
    std::string token;
    int32_t n = 0;
};
class Vault : public rt::Instance {
public:
    Key key;
};
class Node : public rt::Instance {
public:
    rt::Object child;
};
class HotDup : public rt::Instance {
public:
    int32_t v = 0;
};
class NoDefault : public rt::Instance {
public:
    explicit NoDefault(int v) : v(v) {}
    int v;
};
class ModuleAll : public rt::Instance {
public:
    static inline int32_t Login = 1;
    static inline int32_t Shop = 2;
    static inline int32_t Store = 2;  // shares Shop's id: the later name wins
    static inline int32_t Wide = 0x10005;  // cut to 16 bits: 5
};

// The test module ("NetCodecTests"), added once; its types go into the
// hot-type registry on every Install.
const rt::Module& Module();
// The hot-type registry over the test module, then NetProto::Help::ResetType.
void Install();

// The description records of the test types (server names with dots).
std::vector<uint8_t> DescriptionRecords();
// The same, packed as the server sends it.
std::vector<uint8_t> DescriptionBytes();
// Install() and the description loaded into the process's codec.
void InstallWithDescription();

// Codes in the test description.
inline constexpr int16_t ColorCode = 1, PointCode = 10, MsgCode = 11, LoginCode = 12, WrapCode = 13,
                         NodeCode = 14;

}  // namespace nettest
