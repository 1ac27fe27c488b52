/*
 * Checks three read-only stream classes that each present a slice of a longer base as a stream of
 * its own, with positions counted from the start of the slice. The fixture writes the base file
 * before each test, and Windows() builds one window of each kind over the same bytes, so the first
 * two tests hold all three to the same expectations. The last two cover what differs: where
 * StreamOffset takes its start from, and when the file-backed windows open and close their file.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "PackFixture.h"
#include "resources/packs/Archive.h"
#include "resources/packs/StreamOffset.h"
#include "runtime/TypeErrors.h"

using namespace packtest;
using BF::Archive;
using BF::StreamOffset;

namespace {

// The characters show their own offsets: digits at 0 to 9, letters from 10 on. A window of 10
// bytes from offset 5 therefore reads "56789abcde".
const std::string kBase = "0123456789abcdefghij";  // 20 bytes

class StreamWindows : public ::testing::Test {
protected:
    void SetUp() override { WriteFile(file, kBase); }
    // Must stay declared ahead of `file`, whose initializer uses it.
    TempDir dir;
    std::string file = dir / "base.bin";

    // The three kinds over bytes [5, 5 + length) of the base.
    std::vector<rt::Ref<rt::Stream>> Windows(int64_t length) {
        auto mem = rt::MakeRef<rt::MemoryStream>(std::span<const uint8_t>(ToBytes(kBase)));
        mem->Position(2);
        // The start is the base's current position plus the offset, 2 + 3 = 5, the same start the
        // two file windows are given.
        auto offset = rt::MakeRef<StreamOffset>(mem, 3, length);
        mem->Position(5);  // reads take the base's bytes where it stands
        return {offset, rt::MakeRef<Archive::PartialInputStream>(file, 5, length),
                rt::MakeRef<Archive::DStream>(file, 5, length)};
    }
};

TEST_F(StreamWindows, PositionAndSeekTable) {
    enum class Op { SetPos, SeekBegin, SeekCur, SeekEnd };
    struct Case {
        int64_t length;
        int64_t before;  // position set first
        Op op;
        int64_t value;
        int64_t expect;       // new position, or -1 when refused
        const char* error;    // text of the refusal
    };
    // The end itself is a valid position: with length 10, 10 is accepted and 11 refused. SeekEnd
    // adds its value to the length, so -10 lands on 0.
    const Case cases[] = {
        {0, 0, Op::SetPos, 0, 0, nullptr},
        {0, 0, Op::SeekEnd, 0, 0, nullptr},
        {0, 0, Op::SetPos, 1, -1, "Cannot seek past end"},
        {10, 0, Op::SeekCur, -1, -1, "Negative position is invalid"},
        {10, 0, Op::SeekEnd, 0, 10, nullptr},
        {10, 0, Op::SetPos, 10, 10, nullptr},
        {10, 4, Op::SetPos, 11, -1, "Cannot seek past end"},
        {10, 4, Op::SetPos, -1, -1, "Negative position is invalid"},
        {10, 4, Op::SeekCur, 3, 7, nullptr},
        {10, 4, Op::SeekEnd, -10, 0, nullptr},
        {10, 4, Op::SeekEnd, 1, -1, "Cannot seek past end"},
        {10, 4, Op::SeekBegin, 2, 2, nullptr},
        // Offsets whose sum leaves the int64 range.
        {10, 4, Op::SetPos, INT64_MAX, -1, "Cannot seek past end"},
        {10, 4, Op::SeekCur, INT64_MAX, -1, "Cannot seek past end"},
        {10, 4, Op::SeekEnd, INT64_MAX, -1, "Cannot seek past end"},
        {10, 4, Op::SeekBegin, INT64_MAX, -1, "Cannot seek past end"},
        {10, 4, Op::SeekCur, INT64_MIN, -1, "Negative position is invalid"},
    };
    for (const Case& c : cases) {
        // Fresh windows for each case, so no position carries over from the one before.
        for (auto& w : Windows(c.length)) {
            w->Position(c.before);
            try {
                int64_t got = 0;
                switch (c.op) {
                    case Op::SetPos: w->Position(c.value); got = w->Position(); break;
                    case Op::SeekBegin: got = w->Seek(c.value, rt::SeekOrigin::Begin); break;
                    case Op::SeekCur: got = w->Seek(c.value, rt::SeekOrigin::Current); break;
                    case Op::SeekEnd: got = w->Seek(c.value, rt::SeekOrigin::End); break;
                }
                // A move that should have been refused but went through fails here, since no
                // position equals -1.
                EXPECT_EQ(c.expect, got) << c.value;
                EXPECT_EQ(w->Position(), got);
            } catch (const std::exception& e) {
                EXPECT_EQ(c.expect, -1) << e.what();
                EXPECT_STREQ(e.what(), c.error);
                EXPECT_EQ(w->Position(), c.before);  // a refused move changes nothing
            }
        }
    }
}

TEST_F(StreamWindows, ReadsStopAtTheEnd) {
    for (auto& w : Windows(10)) {
        Bytes buf(64);
        EXPECT_EQ(w->Length(), 10);
        EXPECT_EQ(w->ReadByte(), '5');
        // One byte is already taken, so nine of the ten remain and the 64-byte buffer is only
        // partly filled.
        EXPECT_EQ(w->Read(buf), 9);
        EXPECT_EQ(std::string(buf.begin(), buf.begin() + 9), "6789abcde");
        EXPECT_EQ(w->Read(buf), 0);
        EXPECT_EQ(w->ReadByte(), -1);
        // Reaching the end is not final: after moving back, position 3 reads the base's byte 8.
        w->Position(3);
        EXPECT_EQ(w->ReadByte(), '8');
        EXPECT_FALSE(w->CanWrite());
        EXPECT_THROW(w->Write(std::span<const uint8_t>(buf.data(), 1)), rt::NotSupportedException);
        EXPECT_THROW(w->SetLength(1), rt::NotSupportedException);
    }
    for (auto& w : Windows(0)) {
        Bytes buf(4);
        EXPECT_EQ(w->Read(buf), 0);
        EXPECT_EQ(w->ReadByte(), -1);
    }
}

TEST_F(StreamWindows, ResetFollowsTheBaseStream) {
    auto mem = rt::MakeRef<rt::MemoryStream>(std::span<const uint8_t>(ToBytes(kBase)));
    StreamOffset w(mem, 0, 4);
    Bytes buf(3);
    ASSERT_EQ(w.Read(buf), 3);  // "012"; the base stands at 3
    // The new start is again taken from where the base stands, 3 + 0. Five bytes from there are
    // "34567", which leaves the base at 8.
    w.Reset(0, 5);
    EXPECT_EQ(w.StartPosition(), 3);
    EXPECT_EQ(ReadAll(w), "34567");
    EXPECT_EQ(mem->Position(), 8);
    w.Close();  // borrowed: the base and the window still work
    w.Position(0);
    EXPECT_EQ(w.ReadByte(), '3');
}

TEST_F(StreamWindows, CloseRules) {
    Archive::PartialInputStream p(file, 2, 4);
    p.Close();
    EXPECT_THROW(p.ReadByte(), rt::ObjectDisposedException);

    // A lazy window holds no file until used, gives it back and goes on.
    Archive::DStream d(file, 5, 10);
    EXPECT_FALSE(d.IsOpen());
    Bytes buf(5);
    ASSERT_EQ(d.Read(buf), 5);
    EXPECT_TRUE(d.IsOpen());
    d.TryClose();
    EXPECT_FALSE(d.IsOpen());
    // The window keeps its position while the file is closed: five bytes were read before, so
    // reading resumes at base offset 10.
    EXPECT_EQ(ReadAll(d), "abcde");

    // The lazy window meets the missing file only at its first read, whereas PartialInputStream
    // fails in its constructor.
    Archive::DStream missing(dir / "missing.bin", 0, 4);
    EXPECT_THROW(missing.ReadByte(), rt::IOException);
    EXPECT_THROW(Archive::PartialInputStream(dir / "missing.bin", 0, 4), rt::IOException);
}

}  // namespace
