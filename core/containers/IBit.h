#pragma once
// IBit: a bit set addressed by an integer position or an enumeration value,
// with three fixed-width forms. Position p is bit p of the stored integer.
// Int16Bit and Int32Bit check every access and raise std::out_of_range
// ("Int16Bit Index Range! pos:{0}"); Int8Bit checks nothing: the shift is
// the position mod 32, so positions whose remainder is 8-31 read false and
// write nothing.
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>

namespace BF {

class IBit {
public:
    virtual ~IBit() = default;

    virtual bool Get(int32_t position) const = 0;
    virtual void Set(int32_t position, bool flag) = 0;
    virtual int32_t Count() const = 0;
    virtual bool isZero() const = 0;
    virtual void SetZero() = 0;
    virtual void SetAll(bool flag) = 0;
    virtual std::unique_ptr<IBit> Clone() const = 0;

    template <class E>
        requires std::is_enum_v<E>
    bool Get(E value) const {
        return Get(static_cast<int32_t>(value));
    }
    template <class E>
        requires std::is_enum_v<E>
    void Set(E value, bool flag) {
        Set(static_cast<int32_t>(value), flag);
    }

    // Indexer: reads and writes like Get and Set.
    class Bit {
    public:
        Bit(IBit& set, int32_t pos) : set_(set), pos_(pos) {}
        Bit(const Bit&) = default;
        operator bool() const { return set_.Get(pos_); }
        Bit& operator=(bool flag) {
            set_.Set(pos_, flag);
            return *this;
        }
        // Writes the other position's bit (a[i] = a[j]), not the proxy.
        Bit& operator=(const Bit& other) { return *this = static_cast<bool>(other); }

    private:
        IBit& set_;
        int32_t pos_;
    };
    Bit operator[](int32_t position) { return {*this, position}; }
    bool operator[](int32_t position) const { return Get(position); }
    template <class E>
        requires std::is_enum_v<E>
    Bit operator[](E value) {
        return {*this, static_cast<int32_t>(value)};
    }
    template <class E>
        requires std::is_enum_v<E>
    bool operator[](E value) const {
        return Get(static_cast<int32_t>(value));
    }
};

namespace detail {
template <class Self, class U, int Width, bool Checked>
class FixedBit : public IBit {
public:
    using IBit::Get;
    using IBit::Set;
    using IBit::operator[];

    bool Get(int32_t position) const override {
        Check(position);
        return (uint32_t(value) & (1u << (uint32_t(position) & 31))) != 0;
    }
    void Set(int32_t position, bool flag) override {
        Check(position);
        const uint32_t bit = 1u << (uint32_t(position) & 31);
        value = static_cast<U>(flag ? (uint32_t(value) | bit) : (uint32_t(value) & ~bit));
    }
    int32_t Count() const override { return Width; }
    bool isZero() const override { return value == 0; }
    void SetZero() override { value = 0; }
    void SetAll(bool flag) override { value = flag ? static_cast<U>(~U(0)) : U(0); }
    std::unique_ptr<IBit> Clone() const override { return std::make_unique<Self>(value); }

    U value = 0;

protected:
    FixedBit() = default;
    explicit FixedBit(U v) : value(v) {}

private:
    static void Check(int32_t position) {
        if constexpr (Checked) {
            if (position < 0 || position >= Width)
                throw std::out_of_range(std::string(Self::kName) + " Index Range! pos:" + std::to_string(position));
        }
    }
};
}  // namespace detail

class Int8Bit final : public detail::FixedBit<Int8Bit, uint8_t, 8, false> {
public:
    static constexpr const char* kName = "Int8Bit";
    Int8Bit() = default;
    explicit Int8Bit(uint8_t v) : FixedBit(v) {}
    uint8_t realValue() const noexcept { return value; }
};

class Int16Bit final : public detail::FixedBit<Int16Bit, uint16_t, 16, true> {
public:
    static constexpr const char* kName = "Int16Bit";
    Int16Bit() = default;
    explicit Int16Bit(uint16_t v) : FixedBit(v) {}
};

class Int32Bit final : public detail::FixedBit<Int32Bit, int32_t, 32, true> {
public:
    static constexpr const char* kName = "Int32Bit";
    Int32Bit() = default;
    explicit Int32Bit(int32_t v) : FixedBit(v) {}
};

}  // namespace BF
