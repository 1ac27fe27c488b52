/*
 * Writes bytes through the runtime's streams and reads them back, checking positions, end of data
 * and the exception each misuse raises. The FileStream test works in a temporary folder, while the
 * BinaryWriter and GZipStream tests stay in memory. Each test runs as one sequence in which later
 * steps depend on the position, length or open state left by earlier ones, so steps cannot be
 * reordered freely.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "runtime/BinaryWriter.h"
#include "runtime/FileStream.h"
#include "runtime/GZipStream.h"

namespace {

namespace fs = std::filesystem;

// Owns a fresh temporary directory and deletes it with its contents. Streams on files inside
// should be declared after it, so that they are destroyed first.
struct Folder {
    Folder() {
        // mkdtemp overwrites the six X characters in place, so it needs a writable buffer and not
        // a literal.
        std::string t = (fs::temp_directory_path() / "duru-fs-XXXXXX").string();
        path = mkdtemp(t.data());
    }
    ~Folder() { fs::remove_all(path); }
    std::string operator/(const char* leaf) const { return path + "/" + leaf; }
    std::string path;
};

std::vector<uint8_t> Bytes(std::string_view s) { return {s.begin(), s.end()}; }

TEST(FileStream, ModesPositionsAndBuffering) {
    Folder dir;
    const std::string f = dir / "a.bin";
    EXPECT_THROW(rt::FileStream(f, rt::FileMode::Open, rt::FileAccess::Read), rt::IOException);
    {
        // The buffer of 4 is smaller than the ten bytes written, so the data cannot all sit in it
        // at once.
        rt::FileStream w(f, rt::FileMode::CreateNew, rt::FileAccess::ReadWrite, 4);
        w.Write(Bytes("0123456789"));
        EXPECT_EQ(w.Length(), 10);
        w.Position(2);
        std::vector<uint8_t> b(3);
        EXPECT_EQ(w.Read(b), 3);
        EXPECT_EQ(b, Bytes("234"));
        // The read ended at position 5, so going back 2 makes the write replace bytes 3 and 4,
        // turning 0123456789 into 012xy56789.
        w.Seek(-2, rt::SeekOrigin::Current);
        w.Write(Bytes("xy"));  // a write after buffered reads is seen by the next read
        w.Position(0);
        EXPECT_EQ(w.ReadToEnd(), Bytes("012xy56789"));
        // The end of the data is reported as -1 and is not an error.
        EXPECT_EQ(w.ReadByte(), -1);
        EXPECT_THROW(w.Seek(-1, rt::SeekOrigin::Begin), rt::IOException);
        w.SetLength(4);
        EXPECT_EQ(w.Seek(0, rt::SeekOrigin::End), 4);
    }
    EXPECT_THROW(rt::FileStream(f, rt::FileMode::CreateNew, rt::FileAccess::Write), rt::IOException);
    rt::FileStream r(f, rt::FileMode::Open, rt::FileAccess::Read);
    EXPECT_FALSE(r.CanWrite());
    EXPECT_THROW(r.Write(Bytes("z")), rt::NotSupportedException);
    r.Close();
    EXPECT_THROW(r.ReadByte(), rt::ObjectDisposedException);
    // On Linux a directory can be opened for reading, so the refusal has to come from the stream's
    // own check.
    EXPECT_THROW(rt::FileStream(dir.path, rt::FileMode::Open, rt::FileAccess::Read), rt::IOException);
}

TEST(BinaryWriter, ReadsBackThroughTheReader) {
    rt::MemoryStream ms;
    rt::BinaryWriter w(ms);
    w.Write(int32_t(-2));
    w.Write(uint16_t(0xBEEF));
    w.Write(1.5f);
    // Each byte carries 7 bits, so the 32 set bits of -1 take five bytes, whereas 300 needs 9 bits
    // and takes two.
    w.Write7BitEncodedInt(-1);  // five bytes
    w.Write7BitEncodedInt(300);
    w.Write("h\xC3\xA9");
    w.Write(uint8_t(9));
    ms.Position(0);
    rt::BinaryReader r(ms);
    EXPECT_EQ(r.ReadInt32(), -2);
    EXPECT_EQ(r.ReadUInt16(), 0xBEEF);
    EXPECT_EQ(r.ReadSingle(), 1.5f);
    EXPECT_EQ(r.Read7BitEncodedInt(), -1);
    EXPECT_EQ(r.Read7BitEncodedInt(), 300);
    EXPECT_EQ(r.ReadString(), "h\xC3\xA9");
    EXPECT_EQ(r.ReadByte(), 9);
    // In the order written; the string counts 4 because one length byte precedes its three UTF-8
    // bytes.
    EXPECT_EQ(ms.Length(), 4 + 2 + 4 + 5 + 2 + 4 + 1);
}

TEST(GZipStream, BothDirectionsAndDamage) {
    std::vector<uint8_t> data(100000);
    for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t((i * 31) ^ (i >> 7));
    const std::vector<uint8_t> gz = rt::GZipCompress(data);
    // A gzip file has at least a 10-byte header and an 8-byte trailer, the latter holding the
    // CRC-32 and the length.
    ASSERT_GE(gz.size(), 18u);
    EXPECT_EQ(gz[0], 0x1F);
    EXPECT_EQ(gz[1], 0x8B);
    EXPECT_EQ(rt::GZipDecompress(gz), data);
    EXPECT_TRUE(rt::GZipDecompress(rt::GZipCompress({})).empty());

    EXPECT_THROW(rt::GZipDecompress(Bytes("not gzip at all")), rt::InvalidDataException);
    std::vector<uint8_t> cut(gz.begin(), gz.end() - 8);  // without the trailer
    EXPECT_THROW(rt::GZipDecompress(cut), rt::InvalidDataException);
    std::vector<uint8_t> bad = gz;
    bad[bad.size() - 6] ^= 1;  // the CRC-32 in the trailer
    EXPECT_THROW(rt::GZipDecompress(bad), rt::InvalidDataException);
    {
        // The bytes inflated before the failed check are handed out, then
        // every later read raises.
        rt::GZipStream r(rt::MakeRef<rt::MemoryStream>(std::span<const uint8_t>(bad)),
                         rt::CompressionMode::Decompress);
        // Room for ten bytes more than the data, so the read asks past the end and meets the
        // trailer, yet must still return the full count.
        std::vector<uint8_t> all(data.size() + 10);
        EXPECT_EQ(r.Read(all), int32_t(data.size()));
        EXPECT_TRUE(std::equal(data.begin(), data.end(), all.begin()));
        EXPECT_THROW(r.Read(all), rt::InvalidDataException);
        EXPECT_THROW(r.Read(all), rt::InvalidDataException);
    }

    // A borrowed base stays open; an owned one is closed with the stream.
    auto base = rt::MakeRef<rt::MemoryStream>();
    {
        // Passing the stream by reference borrows it. The compressed data is complete only once
        // this object is destroyed, so base is read after the block.
        rt::GZipStream w(*base, rt::CompressionMode::Compress);
        EXPECT_THROW(w.ReadByte(), rt::NotSupportedException);
        w.Write(data);
    }
    EXPECT_FALSE(base->IsClosed());
    base->Position(0);
    // Passing the Ref itself makes the new stream an owner, so the Close below reaches base.
    rt::GZipStream r(base, rt::CompressionMode::Decompress);
    EXPECT_EQ(r.ReadToEnd(), data);
    r.Close();
    EXPECT_TRUE(base->IsClosed());
}

}  // namespace
