/*
 * Checks the block ciphers Tea and Tea16, then the buffers and streams built on them. The array
 * tests settle the rule that the others rely on: data is worked in blocks of 8 bytes, and a
 * shorter tail stays plain. The stream tests take their expected bytes from Tea::encrypt or from
 * the plain input, so an error in the array form shows up in them as well. Pattern supplies nearly
 * all the input.
 */
#include <gtest/gtest.h>

#include <numeric>

#include "PackFixture.h"
#include "resources/packs/Tea.h"
#include "runtime/TypeErrors.h"

using namespace packtest;
using Encrypt::Tea;
using Encrypt::Tea16;

namespace {

// The bytes run 11, 48, 85 and so on, modulo 256. As 37 is odd, a value comes back only after 256
// bytes, so a block written to a wrong place nearby is noticed.
Bytes Pattern(size_t n) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = uint8_t(i * 37 + 11);
    return b;
}

TEST(Tea, PublishedVectorOfZeroKeyAndBlock) {
    const Encrypt::TeaKey zero{0, 0, 0, 0};
    Bytes block(8, 0);
    Tea::encrypt(block, 0, 8, &zero);
    // The two 32-bit words are stored low byte first: 0x41EA3A0A becomes 0A 3A EA 41.
    const Bytes expected = {0x0A, 0x3A, 0xEA, 0x41, 0x40, 0xA9, 0xBA, 0x94};  // 0x41EA3A0A 0x94BAA940
    EXPECT_EQ(block, expected);
    Tea::decrypt(block, 0, 8, &zero);
    EXPECT_EQ(block, Bytes(8, 0));
}

TEST(Tea, RoundTripOverLengthsLeavesTheTailPlain) {
    // Lengths 0 to 40 cover none to five whole blocks, with every possible tail length in between.
    for (int32_t len = 0; len <= 40; ++len) {
        // Three bytes in front of the range show that `start` is honoured and need not be a
        // multiple of 8.
        const Bytes plain = Pattern(size_t(len) + 3);
        Bytes b = plain;
        Tea::encrypt(b, 3, len);
        // For len 13 this is 8: bytes 3 to 10 are enciphered and the last 5 stay plain.
        const int32_t whole = len / 8 * 8;
        // Bytes before the start and the tail shorter than a block are untouched.
        EXPECT_TRUE(std::equal(b.begin(), b.begin() + 3, plain.begin())) << len;
        EXPECT_TRUE(std::equal(b.begin() + 3 + whole, b.end(), plain.begin() + 3 + whole)) << len;
        if (whole > 0) {
            EXPECT_NE(b, plain) << len;
        }
        Tea::decrypt(b, 3, len);
        EXPECT_EQ(b, plain) << len;

        Bytes c = plain;
        Tea16::encrypt(c, 3, len);
        // `b` is plain again by now, so this says that Tea16 changed the data.
        if (whole > 0) {
            EXPECT_NE(c, b) << len;
        }
        Tea16::decrypt(c, 3, len);
        EXPECT_EQ(c, plain) << len;
    }
    Bytes b = Pattern(13);
    // Start 6 plus 8 bytes would end at 14, one past the 13 there are.
    EXPECT_THROW(Tea::encrypt(b, 6, 8), rt::ArgumentOutOfRangeException);
    EXPECT_THROW(Tea::encrypt(b, -1, 8), rt::ArgumentOutOfRangeException);
}

TEST(Tea, LongRunsEncipherEachBlockAsAlone) {
    // Runs of many blocks are worked several blocks at a time: each block
    // must still come out as it does on its own, in both ciphers.
    const Bytes plain = Pattern(8 * 37 + 5);
    // Stops before the tail, which the single long run has to leave alone too for the results to
    // match.
    auto blockwise = [&](auto cipher) {
        Bytes b = plain;
        for (size_t at = 0; at + 8 <= b.size(); at += 8) cipher(b, int32_t(at), 8);
        return b;
    };
    // A function pointer carries no default arguments, so the key is passed as nullptr in the
    // calls below.
    const std::pair<void (*)(std::span<uint8_t>, int32_t, int32_t, const Encrypt::TeaKey*),
                    void (*)(std::span<uint8_t>, int32_t, int32_t, const Encrypt::TeaKey*)>
        ciphers[] = {{&Tea::encrypt, &Tea::decrypt}, {&Tea16::encrypt, &Tea16::decrypt}};
    for (const auto& [enc, dec] : ciphers) {
        Bytes whole = plain;
        enc(whole, 0, int32_t(whole.size()), nullptr);
        EXPECT_EQ(whole, blockwise([&](Bytes& b, int32_t at, int32_t n) { enc(b, at, n, nullptr); }));
        Bytes back = whole;
        dec(back, 0, int32_t(back.size()), nullptr);
        EXPECT_EQ(back, plain);
        // Text enciphered in one run must also decipher block by block, as readers may cut it
        // differently from the writer.
        Bytes one = whole;
        for (size_t at = 0; at + 8 <= one.size(); at += 8) dec(one, int32_t(at), 8, nullptr);
        EXPECT_EQ(one, plain);
    }
}

TEST(Tea, EncryptStreamInChunksOfTheWorkBuffer) {
    const Bytes plain = Pattern(20);
    rt::MemoryStream s(Bytes(plain), true);
    Bytes buffer(16);
    Tea::EncryptStream(s, 0, 20, buffer);
    Bytes expected = plain;
    // The stream is worked a buffer at a time: 16 bytes are two blocks, and the remaining 4 are
    // too short for one.
    Tea::encrypt(expected, 0, 16);
    EXPECT_EQ(s.ToArray(), expected);  // bytes 16 to 19 were rewritten unchanged

    // Fewer bytes than asked for.
    rt::MemoryStream shortStream(Bytes(plain), true);
    try {
        // From position 8 only 12 of the 20 bytes are left, fewer than the 16 asked for. The
        // message is compared letter by letter, spelling included.
        Tea::EncryptStream(shortStream, 8, 16, buffer);
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "EncryptStream lenght not Enough");
    }
    rt::MemoryStream tiny(Bytes(plain), true);
    // Seven bytes cannot hold even one block, so the buffer itself is refused.
    Bytes small(7);
    EXPECT_THROW(Tea::EncryptStream(tiny, 0, 8, small), rt::ArgumentException);
}

TEST(Tea, DecryptInputBufferSizes) {
    // Requests of 0 and 1000 are raised to 1024, 4099 is cut to the multiple of 8 below it, and
    // 5000 is one already.
    const std::pair<int32_t, size_t> cases[] = {{1000, 1024}, {4099, 4096}, {5000, 5000}, {0, 1024}};
    for (auto [asked, size] : cases) {
        Encrypt::DecryptInputBuffer buffer(rt::MakeRef<rt::MemoryStream>(), asked);
        EXPECT_EQ(buffer.RawData().size(), size) << asked;
    }
}

TEST(Tea, TeaStreamDeciphersAcrossFillsAndHandsOutATruncatedTail) {
    // 9000 bytes: two full fills of 4096 and a last one of 808 (101 blocks).
    const Bytes plain = Pattern(9003);
    Bytes enc = plain;
    Tea::encrypt(enc, 0, int32_t(enc.size()));
    Encrypt::TeaStream tea(rt::MakeRef<rt::MemoryStream>(std::span<const uint8_t>(enc)));
    Bytes got;
    // 777 is no multiple of 8, so reads end inside blocks and run across the edges of the fills.
    Bytes chunk(777);
    for (int32_t n; (n = tea.Read(chunk)) > 0;) got.insert(got.end(), chunk.begin(), chunk.begin() + n);
    EXPECT_EQ(got, plain);

    Encrypt::TeaStream small(rt::MakeRef<rt::MemoryStream>(std::span<const uint8_t>(Pattern(100))));
    Bytes big(1024);
    // 12 blocks and a tail of 4 arrive in one read; the 0 after it marks the end. Only the counts
    // matter here, as this input was never enciphered.
    EXPECT_EQ(small.Read(big), 100);
    EXPECT_EQ(small.Read(big), 0);
    EXPECT_THROW(small.Read(big, 0, -1), rt::ArgumentOutOfRangeException);
    EXPECT_THROW(small.Read(big, 1000, 100), rt::ArgumentOutOfRangeException);
}

TEST(Tea, TeaStreamRefusesWritesAndSeeks) {
    auto base = rt::MakeRef<rt::MemoryStream>(Pattern(16), true);
    Encrypt::TeaStream tea(base);
    EXPECT_TRUE(tea.CanRead());
    EXPECT_FALSE(tea.CanSeek());
    EXPECT_FALSE(tea.CanWrite());
    const uint8_t one = 1;
    // Wants exactly this exception type with exactly this text. Another type leaves the lambda and
    // fails the test.
    auto expect = [](auto&& fn, const char* text) {
        try {
            fn();
            ADD_FAILURE() << text;
        } catch (const rt::NotSupportedException& e) {
            EXPECT_STREQ(e.what(), text);
        }
    };
    expect([&] { tea.Position(3); }, "Position not supported");
    expect([&] { tea.SetLength(3); }, "SetLength not supported");
    expect([&] { tea.Write(std::span<const uint8_t>(&one, 1)); }, "Write not supported");
    expect([&] { tea.WriteByte(1); }, "WriteByte not supported");
    expect([&] { tea.BeginWrite(); }, "BeginWrite not supported");
    expect([&] { tea.Seek(0, rt::SeekOrigin::Begin); }, "Seek not supported");
    // Refused calls must not have reached the stream underneath: its position and bytes are as
    // before.
    EXPECT_EQ(base->Position(), 0);
    EXPECT_EQ(base->ToArray(), Pattern(16));
    // Closing the wrapper closes the stream it was given, so the owner of `base` cannot go on
    // using it.
    tea.Close();
    EXPECT_TRUE(base->IsClosed());
}

TEST(Tea, EncryptInputBufferCarriesPartialBlocks) {
    auto out = rt::MakeRef<rt::MemoryStream>();
    Encrypt::EncryptInputBuffer enc(out);
    // A whole number of blocks is enciphered in place, nothing written.
    Bytes a = Pattern(16), expectA = a;
    Tea::encrypt(expectA, 0, 16);
    // The caller's own array is overwritten with the enciphered bytes, and writing them out is
    // left to the caller. Sixteen bytes leave nothing carried, so the next call starts on a fresh
    // block.
    enc.WriteRawBuffer(a);
    EXPECT_EQ(a, expectA);
    EXPECT_EQ(out->Length(), 0);
    // 11 bytes: one block in place, 3 carried and written plain by Full.
    Bytes b = Pattern(11), expectB = b;
    Tea::encrypt(expectB, 0, 8);
    enc.WriteRawBuffer(b);
    EXPECT_EQ(b, expectB);
    // Without Full the carried 3 bytes would never reach `out`.
    enc.Full();
    const Bytes plain = Pattern(11);
    EXPECT_EQ(out->ToArray(), Bytes(plain.begin() + 8, plain.end()));
}

}  // namespace
