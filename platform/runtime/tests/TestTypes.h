#pragma once
// Types the runtime tests register once, in module "RuntimeTests".
#include <string>
#include <vector>

#include "runtime/Builder.h"

namespace rttest {

class Tag : public rt::Attribute {
public:
    explicit Tag(std::string v = {}) : value(std::move(v)) {}
    std::string value;
};
class Sticky : public rt::Attribute {};  // inherited by derived classes
class Local : public rt::Attribute {};   // not inherited
class LocalChild : public Local {};      // takes its usage from Local

struct Vec3 {
    float x = 0, y = 0, z = 0;
    bool operator==(const Vec3&) const = default;
};
// Too big to sit inline in an Object.
struct Big {
    std::string text;
    int values[8] = {};
};

class IGreeter {
public:
    virtual ~IGreeter() = default;
    virtual std::string Greet() const = 0;
};

enum class Color { Red = 1, Green = 2, Blue = 4 };
enum class Mode : uint8_t { Off = 0, On = 1 };

class Base : public rt::Instance {
public:
    int baseValue = 1;
    std::string secret = "s";
    static inline int counter = 0;
    int Show() { return 0; }
    int Show(int x) { return x; }
    virtual int Virt(int a, int b, int c, int d) { return a + b + c + d; }
    int Sum0() { return baseValue; }
    int Sum1(int a) { return baseValue + a; }
    int Sum4(int a, int b, int c, int d) { return baseValue + a + b + c + d; }
    static size_t Length(std::string_view s) { return s.size(); }
    static std::string Join10(int a, int b, int c, int d, int e, int f, int g, int h, int i, const std::string& j) {
        return std::to_string(a + b + c + d + e + f + g + h + i) + j;
    }
};

class Derived : public Base, public IGreeter {
public:
    Derived() = default;
    explicit Derived(int v) : own(v) {}
    Derived(int v, std::string n) : own(v), name(std::move(n)) {}
    int own = 7;
    std::string name = "d";
    Vec3 pos;
    Color color = Color::Green;
    rt::ListOf<int> numbers;
    std::string Greet() const override { return "hi " + name; }
    int Level() const { return own * 2; }
    void SetLevel(int v) { own = v / 2; }
    void Fail() { throw std::runtime_error("inside"); }
    std::string ToString() const { return "Derived(" + std::to_string(own) + ")"; }
    struct Inner {
        int v = 3;
    };
};

class Engineish {  // stands for an object whose owner is outside the runtime
public:
    virtual ~Engineish() = default;
    uint32_t id = 0;
    int hits = 0;
};

// Owner of the Engineish objects: live while their (address, id) is in the set.
class LiveSet : public rt::IExternalOwner {
public:
    bool IsAlive(const void* o, uint32_t id) const noexcept override {
        for (auto& [p, i] : live)
            if (p == o && i == id) return true;
        return false;
    }
    std::vector<std::pair<const void*, uint32_t>> live;
};
LiveSet& Owner();

const rt::Module& Module();  // registers on first use

}  // namespace rttest
