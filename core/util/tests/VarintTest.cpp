/*
 * Tests the variable-length integer code: the exact bytes written, round trips at the edge values,
 * and which byte runs the readers refuse. Written() collects what a callback writes and
 * ReadError() turns the outcome of a read into text, so most checks fit into tables. Two sets of
 * functions are compared: for 32-bit values the global class reads forms of up to ten bytes, while
 * the one in BF stops after five.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "core/util/BinaryWRExtensions.h"
#include "core/util/ByteStream.h"

using Bytes = std::vector<uint8_t>;
using W = ::BinaryWRExtensions;

namespace {
template <class Fn>
Bytes Written(Fn&& fn) {
    BF::ByteWriter w;
    fn(w);
    return w.bytes;
}
// The error text a read of `bytes` raises, or "" when it succeeds.
template <class Fn>
std::string ReadError(const Bytes& bytes, Fn&& read) {
    // A malformed number gives the error's own message and running out of bytes gives "end", so
    // the tables can tell the two apart. Other exceptions pass through and fail the test.
    BF::ByteReader r(bytes);
    try {
        read(r);
        return "";
    } catch (const rt::FormatError& e) {
        return e.what();
    } catch (const BF::EndOfStreamError&) {
        return "end";
    }
}
// Each byte holds seven bits, lowest first, and its high bit says that more follow. The 32
// one-bits of -1 fill four bytes (28 bits) and leave four bits, 0x0F.
const Bytes kMinus1x5{0xFF, 0xFF, 0xFF, 0xFF, 0x0F};
// In 64 bits, nine full groups take 63 bits and the last byte holds the one left.
const Bytes kMinus1x10{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01};
}  // namespace

// 300 is 2 * 128 + 44, so it is written as 44 with the high bit set (0xAC), then 2. The SInt forms
// first fold the sign into the lowest bit: -1 becomes 1, 1 becomes 2, -64 becomes 127 and still
// fits one byte, 64 becomes 128 and needs two.
TEST(Varint, WrittenForms) {
    struct Case {
        Bytes got, expect;
    } cases[] = {
        {Written([](auto& w) { W::Write7BitEncodedUInt(w, 127); }), {0x7F}},
        {Written([](auto& w) { W::Write7BitEncodedUInt(w, 128); }), {0x80, 0x01}},
        {Written([](auto& w) { W::Write7BitEncodedUInt(w, 300); }), {0xAC, 0x02}},
        {Written([](auto& w) { W::Write7BitEncodedInt(w, -1); }), kMinus1x5},
        {Written([](auto& w) { W::Write7BitEncodedLong(w, -1); }), kMinus1x10},
        {Written([](auto& w) { BF::BinaryWRExtensions::Write7BitEncodedInt(w, -1); }), kMinus1x5},
        {Written([](auto& w) { W::WriteSInt32(w, -1); }), {0x01}},
        {Written([](auto& w) { W::WriteSInt32(w, 1); }), {0x02}},
        {Written([](auto& w) { W::WriteSInt32(w, -64); }), {0x7F}},
        {Written([](auto& w) { W::WriteSInt32(w, 64); }), {0x80, 0x01}},
        {Written([](auto& w) { W::WriteSInt64(w, std::numeric_limits<int64_t>::min()); }), kMinus1x10},
    };
    for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(cases[i].got, cases[i].expect) << "case " << i;
}

// 63 and -64 are the last values whose signed form takes one byte; 127 to 128 and 16383 to 16384
// are where the plain form grows by a byte.
TEST(Varint, RoundTripsAtTheEdges) {
    for (int32_t v : {0, 1, -1, 63, -64, 64, 127, 128, 16383, 16384, std::numeric_limits<int32_t>::max(),
                      std::numeric_limits<int32_t>::min()}) {
        // All forms share one buffer, so the reads below must follow the same order. Nothing left
        // at the end shows that each read took exactly its own bytes.
        auto b = Written([&](auto& w) {
            W::WriteSInt32(w, v);
            W::Write7BitEncodedInt(w, v);
            BF::BinaryWRExtensions::Write7BitEncodedInt(w, v);
            // A negative value is widened to 64 bits here and takes ten bytes.
            W::Write7BitEncodedLong(w, v);
        });
        BF::ByteReader r(b);
        EXPECT_EQ(W::ReadSInt32(r), v);
        EXPECT_EQ(W::Read7BitEncodedInt(r), v);
        EXPECT_EQ(BF::BinaryWRExtensions::Read7BitEncodedInt(r), v);
        EXPECT_EQ(W::Read7BitEncodedInt(r), v);  // the 64-bit form read as 32 bits
        EXPECT_EQ(r.Remaining(), 0u);
    }
    // 1 << 35 lies just past five groups of seven bits and needs a sixth byte.
    for (int64_t v : {int64_t(0), int64_t(-1), std::numeric_limits<int64_t>::max(), std::numeric_limits<int64_t>::min(),
                      int64_t(1) << 35}) {
        auto b = Written([&](auto& w) {
            W::WriteSInt64(w, v);
            W::Write7BitEncodedLong(w, v);
        });
        BF::ByteReader r(b);
        EXPECT_EQ(W::ReadSInt64(r), v);
        EXPECT_EQ(W::Read7BitEncodedLong(r), v);
    }
}

TEST(Varint, ReadersAcceptTheirFormsAndRejectTheRest) {
    auto tolerant = [](BF::ByteReader& r) { (void)W::Read7BitEncodedUInt(r); };
    auto strict = [](BF::ByteReader& r) { (void)BF::BinaryWRExtensions::Read7BitEncodedInt(r); };
    auto wide = [](BF::ByteReader& r) { (void)W::Read7BitEncodedULong(r); };
    // The high bit is set in every byte, so these runs never end a number.
    const Bytes allHigh10(10, 0xFF), allHigh11(11, 0xFF);
    // Its fifth byte still announces another, which is where the strict reader gives up.
    const Bytes sixth{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01};
    struct Case {
        const char* name;
        std::string got, expect;
    } cases[] = {
        {"tolerant 5 bytes", ReadError(kMinus1x5, tolerant), ""},
        {"tolerant 10 bytes", ReadError(kMinus1x10, tolerant), ""},
        {"tolerant 10 high bytes", ReadError(allHigh10, tolerant), "Format_Bad7BitInt32"},
        {"tolerant truncated", ReadError({0x80, 0x80}, tolerant), "end"},
        {"tolerant empty", ReadError({}, tolerant), "end"},
        {"strict 5 bytes", ReadError(kMinus1x5, strict), ""},
        {"strict 6th byte", ReadError(sixth, strict), "Format_Bad7BitInt32"},
        {"strict truncated", ReadError({0xFF, 0xFF}, strict), "end"},
        {"wide 10 bytes", ReadError(kMinus1x10, wide), ""},
        {"wide 11 bytes", ReadError(allHigh11, wide), "Format_Bad7BitInt64"},
        {"wide truncated", ReadError({0x81}, wide), "end"},
    };
    for (auto& c : cases) EXPECT_EQ(c.got, c.expect) << c.name;

    BF::ByteReader a(kMinus1x5), b(kMinus1x10);
    EXPECT_EQ(W::Read7BitEncodedUInt(a), 4294967295u);
    EXPECT_EQ(W::Read7BitEncodedUInt(b), 4294967295u);
    EXPECT_EQ(b.Remaining(), 0u);  // the surplus groups are consumed
}
