// QuickLZ level-1 blocks: the reference pairs both ways, seeded round trips
// over the sizes where the format changes, and damaged blocks, each of which
// must be an error without touching memory outside the buffers.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "net/NetLimits.h"
#include "net/codec/QuickLZ.h"

using BF::Network::NetLimits;
using BF::Network::QuickLZ;
using BF::Network::QuickLZError;
using BF::Network::QuickLZHeader;
using Bytes = std::vector<uint8_t>;

namespace {

const std::string kDataDir = std::string(DURU_SOURCE_DIR) + "/net/tests/data/quicklz/";

// Reads a file in binary mode, so no line-end translation changes the bytes. A file that cannot be
// opened fails the test but still returns an empty vector; the callers' size checks stop there.
Bytes ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in) << path;
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// One row of the manifest: the sizes of a raw file and its block, and the flag byte the block must
// begin with.
struct Pair {
    std::string name;
    size_t rawBytes, compressedBytes;
    unsigned firstByte;
};

// Reads the rows after the heading. A row that does not parse is skipped and a missing file gives
// an empty list, so the caller has to check the count.
std::vector<Pair> Manifest() {
    std::ifstream in(kDataDir + "MANIFEST.tsv");
    std::vector<Pair> pairs;
    std::string line;
    std::getline(in, line);  // column names
    while (std::getline(in, line)) {
        std::istringstream row(line);
        Pair p;
        std::string first;
        if (row >> p.name >> p.rawBytes >> p.compressedBytes >> first) {
            // The byte is written in hex, so it is read as text first and converted with base 16;
            // reading it straight into a number would take it as decimal.
            p.firstByte = unsigned(std::stoul(first, nullptr, 16));
            pairs.push_back(p);
        }
    }
    return pairs;
}

// Inputs of one kind, the same for every run of a seed.
enum class Kind { Text, Random, Runs, Mixed };

Bytes Make(Kind kind, size_t n, uint32_t seed) {
    // The standard fixes the sequence of mt19937, and the plain % used below keeps the inputs
    // equal on every platform, which the library's distributions would not promise.
    std::mt19937 rng(seed);
    static const char* words[] = {"the ", "quick ", "brown ", "fox ", "jumps ", "over ", "lazy ", "dog ",
                                  "packet ", "module ", "\xe6\x95\xb0\xe6\x8d\xae ", "42 "};
    Bytes out;
    out.reserve(n);
    while (out.size() < n) {
        Kind k = kind;
        // Picks one of the first three kinds by number, so Mixed has to stay last in the enum.
        if (kind == Kind::Mixed) k = Kind(rng() % 3);
        // Mixed changes its kind after chunks of 1 to 300 bytes; the other kinds fill the whole
        // input as one chunk.
        const size_t chunk = kind == Kind::Mixed ? 1 + rng() % 300 : n;
        // Each branch advances i with every byte it adds. A word or run may go past the end of its
        // chunk, but never past n, so the result has exactly n bytes.
        for (size_t i = 0; i < chunk && out.size() < n;) {
            switch (k) {
            case Kind::Text: {
                const char* w = words[rng() % std::size(words)];
                // A word is cut where the input ends, even in the middle of a multi-byte
                // character; the codec sees only bytes.
                for (; *w && out.size() < n; ++w, ++i) out.push_back(uint8_t(*w));
                break;
            }
            case Kind::Random: out.push_back(uint8_t(rng())); ++i; break;
            default: {
                // With only four values, neighbouring runs often join into longer ones than the 40
                // bytes drawn here.
                const uint8_t b = uint8_t(rng() % 4);
                const size_t run = 1 + rng() % 40;
                for (size_t j = 0; j < run && out.size() < n; ++j, ++i) out.push_back(b);
            }
            }
        }
    }
    return out;
}

Bytes Compress(QuickLZ& q, const Bytes& in) {
    // The block's size is known only after compressing, so the buffer starts at the upper bound
    // and is trimmed to the result. Without the trim the decoder would report SizeMismatch.
    Bytes out(QuickLZ::CompressBound(in.size()));
    auto r = q.Compress(in, std::span<uint8_t>(out));
    EXPECT_TRUE(r) << BF::Network::QuickLZErrorText(r.error);
    out.resize(r.size);
    return out;
}

}  // namespace

TEST(QuickLZ, ReferenceBlocksBothWays) {
    const auto pairs = Manifest();
    // Without this check a missing or unreadable manifest would give an empty list, and the test
    // would pass without comparing anything.
    ASSERT_EQ(pairs.size(), 49u);
    QuickLZ q;
    for (const Pair& p : pairs) {
        SCOPED_TRACE(p.name);
        const Bytes raw = ReadFile(kDataDir + p.name + ".raw");
        const Bytes block = ReadFile(kDataDir + p.name + ".qlz");
        ASSERT_EQ(raw.size(), p.rawBytes);
        ASSERT_EQ(block.size(), p.compressedBytes);
        EXPECT_EQ(block[0], p.firstByte);

        EXPECT_EQ(QuickLZ::SizeDecompressed(block), raw.size());
        EXPECT_EQ(QuickLZ::SizeCompressed(block), block.size());
        Bytes out(raw.size());
        auto r = q.Decompress(block, std::span<uint8_t>(out));
        ASSERT_TRUE(r) << BF::Network::QuickLZErrorText(r.error);
        EXPECT_EQ(r.size, raw.size());
        EXPECT_TRUE(out == raw);

        // Compares the block byte for byte, not just its decoded content: the encoder has to pick
        // the same matches as the reference.
        EXPECT_TRUE(Compress(q, raw) == block);
    }
}

// Sizes where the header, the literal tail or the control words change.
TEST(QuickLZ, SeededRoundTrips) {
    // A control word describes 31 items, so in input coded as literals 31, 32, 62 and 63 lie
    // around the places where a new word starts. 214 to 217 lie around the switch from the short
    // to the long header.
    const size_t sizes[] = {0,   1,   2,   3,   4,   8,   9,    10,   11,   12,    13,    20,       31,
                            32,  33,  62,  63,  100, 214, 215,  216,  217,  255,   256,   511,      4096,
                            4099, 65535, 65536, 300000, size_t(1) << 20};
    QuickLZ q;  // one object for every block: its tables must not leak between blocks
    for (Kind kind : {Kind::Text, Kind::Random, Kind::Runs, Kind::Mixed}) {
        for (size_t n : sizes) {
            for (uint32_t seed : {1u, 2u}) {
                SCOPED_TRACE(::testing::Message() << "kind " << int(kind) << " size " << n << " seed " << seed);
                // The size is part of the seed, so a smaller input is not simply the beginning of
                // a larger one.
                const Bytes in = Make(kind, n, seed * 1000 + uint32_t(n));
                const Bytes block = Compress(q, in);
                if (n == 0) {
                    // Empty input gives no block at all, not even a header. There is nothing to
                    // decode then, since the decoder answers an empty block with Truncated.
                    EXPECT_TRUE(block.empty());
                    continue;
                }
                ASSERT_GE(block.size(), 3u);
                // Bit 1 of the flag byte selects the header: clear means 3 bytes with one-byte
                // sizes, set means 9 bytes with four-byte sizes. The encoder changes over at 216
                // input bytes.
                EXPECT_EQ(block[0] & 0x02, n < 216 ? 0 : 0x02);
                EXPECT_LE(block.size(), QuickLZ::CompressBound(n));
                Bytes out(n);
                auto r = q.Decompress(block, std::span<uint8_t>(out));
                ASSERT_TRUE(r) << BF::Network::QuickLZErrorText(r.error);
                ASSERT_EQ(r.size, n);
                EXPECT_TRUE(out == in);
            }
        }
    }
}

// A match may end just before the last 4 bytes and start 11 bytes before the
// end; a run that fills the whole input tests both limits.
TEST(QuickLZ, MatchesAtTheEndOfTheInput) {
    QuickLZ q;
    for (size_t n = 11; n < 60; ++n) {
        for (int tail = 0; tail < 3; ++tail) {
            Bytes in(n, 'a');
            // Breaks the run 0, 1 or 2 bytes before the end. With n = 11 and tail = 2 the input is
            // nine 'a' followed by "yx".
            for (int i = 0; i < tail; ++i) in[n - 1 - i] = uint8_t('x' + i);
            const Bytes block = Compress(q, in);
            Bytes out(n);
            ASSERT_TRUE(q.Decompress(block, std::span<uint8_t>(out))) << n;
            EXPECT_TRUE(out == in) << n;
        }
    }
}

TEST(QuickLZ, VectorFormsGrowOnlyWhenTooSmall) {
    QuickLZ q;
    const Bytes in = Make(Kind::Text, 5000, 9);
    Bytes block(16);
    auto c = q.Compress(in, block);
    ASSERT_TRUE(c);
    // Growing leaves the vector at the upper bound, not at the block's size. The resize to c.size
    // below is needed because the decoder rejects bytes beyond the size in the header.
    EXPECT_EQ(block.size(), QuickLZ::CompressBound(in.size()));
    block.resize(c.size);

    Bytes out(1 << 20, 0xEE);  // a shared receive buffer, larger than the body
    const uint8_t* before = out.data();
    auto d = q.Decompress(block, out);
    ASSERT_TRUE(d);
    EXPECT_EQ(out.size(), size_t(1) << 20);
    EXPECT_EQ(out.data(), before);
    EXPECT_TRUE(std::equal(in.begin(), in.end(), out.begin()));
    // The body ends at in.size(), and the next byte still has its fill value, so the decoder wrote
    // nothing past the body. The vector's size says nothing about the body's length here; the
    // result's size does.
    EXPECT_EQ(out[in.size()], 0xEE);

    // An empty vector is grown to exactly the decompressed size, which is why it can be compared
    // with the input as a whole.
    Bytes small;
    ASSERT_TRUE(q.Decompress(block, small));
    EXPECT_TRUE(small == in);
}

namespace {

// Builds a block with the 3-byte header: flags, total size and decompressed size. The total is
// computed and includes the header, so a 4-byte payload gives 7. Both sizes must fit into one
// byte.
Bytes ShortBlock(uint8_t flags, size_t decompressed, const Bytes& payload) {
    Bytes b = {flags, uint8_t(3 + payload.size()), uint8_t(decompressed)};
    b.insert(b.end(), payload.begin(), payload.end());
    return b;
}

// Builds a block with the 9-byte header, both sizes low byte first. The total is written as given,
// so the caller must count the header: 13 stands for 9 + 4 payload bytes.
Bytes LongBlock(uint8_t flags, uint32_t total, uint32_t decompressed, const Bytes& payload) {
    Bytes b = {flags};
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(total >> (8 * i)));
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(decompressed >> (8 * i)));
    b.insert(b.end(), payload.begin(), payload.end());
    return b;
}

// Lays out a control word as the decoder reads it, low byte first.
Bytes Word(uint32_t w) { return {uint8_t(w), uint8_t(w >> 8), uint8_t(w >> 16), uint8_t(w >> 24)}; }

Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// 37 is odd, so the first 256 bytes all differ; the cases below stay far under that length.
Bytes Literals(size_t n) {
    Bytes b;
    for (size_t i = 0; i < n; ++i) b.push_back(uint8_t(i * 37 + 11));  // no three bytes repeat
    return b;
}

}  // namespace

TEST(QuickLZ, DamagedBlocksAreErrors) {
    QuickLZ q;
    const Bytes good = Compress(q, Make(Kind::Text, 100, 5));
    const Bytes goodLong = Compress(q, Make(Kind::Text, 3000, 5));
    // Both copies keep the header of the good block, so its size field is one too high for cutLast
    // and one too low for extra.
    Bytes cutLast(good.begin(), good.end() - 1);
    Bytes extra = good;
    extra.push_back(0);
    // The flag byte announces 9 header bytes and only 6 are present, so the decompressed size
    // cannot be read in full.
    Bytes longCut(goodLong.begin(), goodLong.begin() + 6);

    const uint32_t overCap = uint32_t(NetLimits::MaxPeerBytes + 1);
    // A block of 40 literals: its second control word, a literal or a
    // reference cut short by the block's end.
    const Bytes allLiterals = Word(0x80000000);
    // Items are taken from the lowest bit up, 0 for a literal and 1 for a reference, with bit 31
    // marking the end of the word. Bit 5 therefore means five literals and then a reference.
    const Bytes literalsThenRef = Word(0x80000000 | (1u << 5));
    // Each case expects one exact error. For the output limit, a 3-byte reference yields at most
    // 255 bytes, or 85 per payload byte, so 4 payload bytes can describe 340 at most and 341 is
    // refused.
    struct Case {
        const char* name;
        Bytes block;
        QuickLZError error;
    } cases[] = {
        {"empty", {}, QuickLZError::Truncated},
        {"size field above the bytes given", cutLast, QuickLZError::Truncated},
        {"size field below the bytes given", extra, QuickLZError::SizeMismatch},
        {"long header cut", longCut, QuickLZError::Truncated},
        {"decompressed size over the limit", LongBlock(0x47, 13, overCap, Word(0x80000000)), QuickLZError::TooLarge},
        {"stored size over the limit", LongBlock(0x46, 9, overCap, {}), QuickLZError::TooLarge},
        {"more output than the payload can describe", LongBlock(0x47, 13, 4 * 85 + 1, Word(0x80000000)),
         QuickLZError::BadHeader},
        {"decompressed size 0", ShortBlock(0x45, 0, Cat({Word(0x80000000), Bytes(5)})), QuickLZError::BadHeader},
        {"payload shorter than a control word", ShortBlock(0x45, 1, {0, 0}), QuickLZError::BadHeader},
        {"stored size against its header", ShortBlock(0x44, 5, Bytes(4)), QuickLZError::BadHeader},
        {"flag bit 6 clear", ShortBlock(0x05, 10, Cat({allLiterals, Literals(10)})), QuickLZError::BadHeader},
        {"flag bit 7 set", ShortBlock(0xC5, 10, Cat({allLiterals, Literals(10)})), QuickLZError::BadHeader},
        {"level 2", ShortBlock(0x49, 10, Cat({allLiterals, Literals(10)})), QuickLZError::BadHeader},
        {"level 3", ShortBlock(0x4D, 10, Cat({allLiterals, Literals(10)})), QuickLZError::BadHeader},
        {"streaming buffer bits", ShortBlock(0x55, 10, Cat({allLiterals, Literals(10)})), QuickLZError::BadHeader},
        {"second control word cut", ShortBlock(0x45, 40, Cat({allLiterals, Literals(31), Bytes(2)})),
         QuickLZError::CorruptPayload},
        {"literal cut", ShortBlock(0x45, 40, Cat({allLiterals, Literals(20)})), QuickLZError::CorruptPayload},
        {"literal in the tail cut", ShortBlock(0x45, 10, Cat({allLiterals, Literals(6)})),
         QuickLZError::CorruptPayload},
        {"tail control word cut", ShortBlock(0x45, 40, Cat({allLiterals, Literals(31), Bytes(1)})),
         QuickLZError::CorruptPayload},
        {"2-byte reference cut", ShortBlock(0x45, 40, Cat({literalsThenRef, Literals(5), {0x11}})),
         QuickLZError::CorruptPayload},
        {"3-byte reference cut", ShortBlock(0x45, 40, Cat({literalsThenRef, Literals(5), {0x10, 0x00}})),
         QuickLZError::CorruptPayload},
        {"reference to a slot never written", ShortBlock(0x45, 40, Cat({Word(0x80000001), {0x11, 0x00}, Bytes(40)})),
         QuickLZError::BadReference},
        // Literals "abc" put position 0 into slot 0x457; the reference then asks
        // for 255 bytes of a 20-byte output.
        {"match past the output's end",
         ShortBlock(0x45, 20, Cat({Word(0x80000000 | (1u << 3)), {'a', 'b', 'c'}, {0x70, 0x45, 255}, Bytes(4)})),
         QuickLZError::BadReference},
        {"3-byte reference of length 2",
         ShortBlock(0x45, 20, Cat({Word(0x80000000 | (1u << 3)), {'a', 'b', 'c'}, {0x70, 0x45, 2}, Bytes(4)})),
         QuickLZError::BadReference},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // 64 bytes hold the output of every case that gets as far as its payload (at most 40).
        // Cases that claim more, such as 100 or 341, show that their errors come before
        // OutputTooSmall.
        Bytes out(64);
        auto r = q.Decompress(c.block, std::span<uint8_t>(out));
        EXPECT_FALSE(r);
        EXPECT_EQ(r.error, c.error) << BF::Network::QuickLZErrorText(r.error);
        EXPECT_EQ(r.size, 0u);
        Bytes grown;  // the vector form allocates nothing for a block it rejects early
        auto v = q.Decompress(c.block, grown);
        EXPECT_EQ(v.error, c.error);
        // Payload errors are found only while decoding, when the vector may already have been
        // grown. The other errors come from the header and must leave it empty.
        if (c.error != QuickLZError::CorruptPayload && c.error != QuickLZError::BadReference) {
            EXPECT_TRUE(grown.empty());
        }
    }

    // The same decoder goes on decoding good blocks after every failure.
    Bytes out(100);
    EXPECT_TRUE(q.Decompress(good, std::span<uint8_t>(out)));
    Bytes small(99);
    // One byte less than the 100 needed must be refused.
    EXPECT_EQ(q.Decompress(good, std::span<uint8_t>(small)).error, QuickLZError::OutputTooSmall);
}

// The match-source case above, made valid: the same slot with a length that
// fits decodes to the repeated bytes.
TEST(QuickLZ, HandMadeReferenceDecodes) {
    QuickLZ q;
    // The slot of "abc" is 0x261 ^ 0x636 = 0x457, from the low 12 bits of 0x636261 and of the same
    // value shifted by 12. The reference 0x4574 holds that slot and the length code 4, which means
    // 4 + 2 = 6 bytes. They are copied from position 0 to position 3, so the second "abc" comes
    // from bytes just written. 3 + 6 + 11 literals make 20.
    const Bytes block =
        ShortBlock(0x45, 20, Cat({Word(0x80000000 | (1u << 3)), {'a', 'b', 'c'}, {0x74, 0x45}, Literals(11)}));
    Bytes out(20);
    auto r = q.Decompress(block, std::span<uint8_t>(out));
    ASSERT_TRUE(r) << BF::Network::QuickLZErrorText(r.error);
    Bytes expect = Cat({{'a', 'b', 'c', 'a', 'b', 'c', 'a', 'b', 'c'}, Literals(11)});
    EXPECT_TRUE(out == expect);
}

// Every byte of real blocks flipped or cut: the answer is the input or an
// error, and nothing is read or written outside the buffers.
TEST(QuickLZ, MutatedBlocksStayInBounds) {
    QuickLZ q;
    std::mt19937 rng(77);
    for (Kind kind : {Kind::Text, Kind::Runs, Kind::Mixed}) {
        // 700 bytes are enough for the long header, so flips can also hit its four-byte size
        // fields.
        const Bytes in = Make(kind, 700, 3);
        const Bytes block = Compress(q, in);
        for (int round = 0; round < 400; ++round) {
            Bytes bad = block;
            const int flips = 1 + int(rng() % 4);
            // Flips one bit each time, from a fresh copy of the block per round. Two flips can hit
            // the same bit and cancel out, so a round may leave the block unchanged.
            for (int i = 0; i < flips; ++i) bad[rng() % bad.size()] ^= uint8_t(1u << (rng() % 8));
            // Every fifth round also cuts the block to a random shorter length, which can be 0.
            if (round % 5 == 0) bad.resize(rng() % bad.size());
            Bytes out(in.size());
            auto r = q.Decompress(bad, std::span<uint8_t>(out));
            // A flipped bit in a literal can leave a well-formed block with other content, so
            // success is allowed and only the size is compared with the header.
            if (r) {
                EXPECT_EQ(r.size, QuickLZ::SizeDecompressed(bad));
            }
        }
    }
}
