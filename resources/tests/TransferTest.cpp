/*
 * Tests the transfer helpers on small buffers and temporary files: CRC-32, gzip, step-wise copies,
 * the ordered map, the state of a long operation, and the slots through which the base layer
 * reaches resource files. The CRC-32 is checked first against a known value and then serves as the
 * measure for the gzip and copy tests. Step-wise work comes as routines that do nothing until
 * StepAll drives them, and the number of steps shows how much each one handles. The last test
 * swaps process-wide slots and folders and puts them back.
 */
#include <gtest/gtest.h>

#include <memory>

#include "LogCapture.h"
#include "PackFixture.h"
#include "core/log/Logger.h"
#include "core/util/Md5.h"
#include "core/util/ResourceFiles.h"
#include "engine/files/AppFolders.h"
#include "engine/files/BuiltinFiles.h"
#include "engine/log/EngineLog.h"
#include "resources/ResourcesInit.h"
#include "resources/assets/ASyncOperation.h"
#include "resources/packs/ResourcesPack.h"
#include "resources/packs/ResourcesPath.h"
#include "resources/packs/StreamingAssetLoad.h"
#include "resources/transfer/Crc32.h"
#include "resources/transfer/GZipStreamHelper.h"
#include "resources/update/VersionUpdate_PatchInfoCheck.h"
#include "runtime/GZipStream.h"
#include "runtime/TypeErrors.h"

using namespace packtest;
using BF::Crc32;
using BF::GZipStreamHelper;

namespace {

// The customary check input for CRC-32, whose result is 0xCBF43926.
const Bytes kDigits = ToBytes("123456789");

// Steps a routine (nested ones inline) to its end; the number of steps.
int StepAll(rt::Routine& r) {
    int steps = 0;
    while (r.MoveNext()) {
        ++steps;
        // A yielded routine runs to its end before the outer one goes on. The yield itself counts
        // as one step and the inner steps are added to it. An exception from the inner routine
        // goes straight to the caller, without passing through the outer one.
        if (r.Current().kind() == rt::YieldValue::Kind::Nested) {
            rt::Routine inner = r.Current().TakeNested();
            steps += StepAll(inner);
        }
    }
    return steps;
}

TEST(Crc32Test, StandardValuesWholeSplitAndBytewise) {
    Crc32 whole;
    EXPECT_EQ(whole.Value(), 0u);
    whole.Update(kDigits);
    EXPECT_EQ(whole.Value(), 0xCBF43926u);
    Crc32 split;
    split.Update(std::span<const uint8_t>(kDigits).first(4));
    // The second half, 5 bytes from offset 4, continues the running value, so where the input is
    // cut does not matter.
    split.Update(kDigits, 4, 5);
    EXPECT_EQ(split.Value(), 0xCBF43926u);
    // ComputeCrc32 takes a finished value and returns a finished value, so the chain starts from
    // plain 0 and needs no closing step.
    uint32_t bytewise = 0;
    Crc32 single;
    for (uint8_t b : kDigits) {
        bytewise = Crc32::ComputeCrc32(bytewise, b);
        single.Update(int32_t(b) | 0x7F00);  // only the low 8 bits count
    }
    EXPECT_EQ(bytewise, 0xCBF43926u);
    EXPECT_EQ(single.Value(), 0xCBF43926u);
    whole.Reset();
    EXPECT_EQ(whole.Value(), 0u);

    // Bad ranges must throw and leave the value alone; the final check for 0 covers all the
    // refused calls at once.
    Bytes twelve(12, 1);
    try {
        whole.Update(twelve, 0, -1);
        FAIL();
    } catch (const rt::ArgumentOutOfRangeException& e) {
        EXPECT_NE(std::string(e.what()).find("Count cannot be less than zero"), std::string::npos);
        EXPECT_NE(std::string(e.what()).find("count"), std::string::npos);
    }
    try {
        // Offset 5 is inside the array, but 5 + 10 goes beyond 12; the error names the offset and
        // not the count.
        whole.Update(twelve, 5, 10);
        FAIL();
    } catch (const rt::ArgumentOutOfRangeException& e) {
        EXPECT_NE(std::string(e.what()).find("'offset'"), std::string::npos);
    }
    EXPECT_THROW(whole.Update(twelve, -1, 1), rt::ArgumentOutOfRangeException);
    // An offset equal to the length is valid as long as the count is 0.
    whole.Update(twelve, 12, 0);
    EXPECT_EQ(whole.Value(), 0u);
}

TEST(Crc32Test, FilesStreamsAndSteps) {
    testsupport::LogCapture log;
    TempDir dir;
    Crc32 crc;
    crc.Update(kDigits);
    // A file that cannot be opened gives false and one logged exception, and nothing is thrown.
    // The value gathered so far survives, so callers have to look at the result.
    EXPECT_FALSE(crc.Update(dir / "missing"));
    EXPECT_EQ(crc.Value(), 0xCBF43926u);  // unchanged
    EXPECT_EQ(log.Count(engine::LogType::Exception), 1u);

    // 3007 bytes, so that the buffer of 1000 used below fills three times and a last read brings
    // 7.
    std::string big(3 * 1000 + 7, 'q');
    WriteFile(dir / "f", big);
    Crc32 file;
    ASSERT_TRUE(file.Update(dir / "f"));
    Crc32 mem;
    mem.Update(ToBytes(big));
    EXPECT_EQ(file.Value(), mem.Value());

    rt::MemoryStream s{std::span<const uint8_t>(kDigits)};
    Crc32 fromStream;
    // Set by Update to the number of bytes read from the stream.
    int32_t length = 0;
    EXPECT_TRUE(fromStream.Update(s, length));
    EXPECT_EQ(length, 9);
    EXPECT_EQ(fromStream.Value(), 0xCBF43926u);

    // Shared with the routine, so the caller can follow progress between steps and still read the
    // result after the end.
    auto info = std::make_shared<Crc32::Info>();
    Bytes buffer(1000);
    Crc32 stepped;
    rt::Routine r = stepped.UpdateEnumerator(dir / "f", info, buffer);
    EXPECT_EQ(StepAll(r), 4);  // one step per buffer-full
    EXPECT_EQ(info->crc32, mem.Value());
    EXPECT_EQ(info->size, 3007);
    EXPECT_FLOAT_EQ(info->progress(), 1.0f);
}

// The log file's writer, as lines.
struct FileLog final : Logger::ILogger {
    // The text of each entry in order of arrival, without its log type.
    std::vector<std::string> lines;
    using Logger::ILogger::Log;
    std::string file() override { return "memory"; }
    void Log(engine::LogType, std::string_view text) override { lines.emplace_back(text); }
};

TEST(GZipHelpers, RoundTripsAndDamage) {
    testsupport::LogCapture log;
    TempDir dir;
    // Much smaller than the 5000 bytes of data, so every copy through it needs several rounds.
    Bytes cache(700);
    Bytes data(5000);
    // The values repeat every 251 bytes, so the data compresses well, yet a block lost or put in
    // the wrong place still shows.
    for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 7 % 251);
    const Bytes gz = GZipStreamHelper::GetCompressBytes(data);
    EXPECT_EQ(GZipStreamHelper::GetDecompressBytes(gz, cache), data);
    auto stream = GZipStreamHelper::ToGZipStream(gz);
    EXPECT_EQ(stream->ReadToEnd(), data);

    // Damaged input (logged by the copy): the bytes until the damage come back.
    Bytes cut(gz.begin(), gz.begin() + std::ptrdiff_t(gz.size() / 2));
    // Damage does not throw here: the caller gets a shorter array that is a true beginning of the
    // data, and has to compare lengths to notice.
    const Bytes partial = GZipStreamHelper::GetDecompressBytes(cut, cache);
    EXPECT_LT(partial.size(), data.size());
    EXPECT_TRUE(std::equal(partial.begin(), partial.end(), data.begin()));

    // A trailer whose check fails: every byte inflated before it comes back,
    // and the failed check is logged (by the copy, to the log file). The
    // buffer is larger than the data, so the one read that meets the trailer
    // has inflated all of it.
    auto file = std::make_shared<FileLog>();
    // The logger is process-wide; it is taken out again after the loop, before the file tests.
    Logger::Set(file);
    Bytes bigCache(8000);
    // A gzip file ends in 8 bytes, the CRC-32 and then the length, 4 bytes each. Counting from the
    // end, byte 6 lies in the first and byte 2 in the second.
    for (const size_t at : {gz.size() - 6, gz.size() - 2}) {  // the CRC-32, then the length
        Bytes badCheck = gz;
        // A single changed bit spoils the check while the compressed data stays whole.
        badCheck[at] ^= 1;
        // Cleared each time round, so the two lines expected below come from the two calls that
        // follow.
        file->lines.clear();
        EXPECT_EQ(GZipStreamHelper::GetDecompressBytes(badCheck, bigCache), data) << at;
        EXPECT_EQ(GZipStreamHelper::GetDecompressBytes(badCheck, cache), data) << at;
        ASSERT_EQ(file->lines.size(), 2u) << "one line for each failed copy";
        EXPECT_NE(
            file->lines[0].find(at == gz.size() - 6 ? "incorrect data check" : "incorrect length check"),
            std::string::npos)
            << file->lines[0];
        WriteFile(dir / "badcheck.gz", std::string(badCheck.begin(), badCheck.end()));
        // The file form keeps everything it inflated as well, in spite of the failed check.
        GZipStreamHelper::Decompress(dir / "badcheck.gz", dir / "badcheck", bigCache);
        EXPECT_EQ(ReadFile(dir / "badcheck"), std::string(data.begin(), data.end()));
    }
    Logger::Set(nullptr);

    // Files with size and CRC-32.
    WriteFile(dir / "src", std::string(data.begin(), data.end()));
    int32_t size = 0;
    uint32_t crc = 0;
    // Size and CRC-32 describe the uncompressed data, not the file written, so they can be
    // compared directly with what Decompress reports.
    GZipStreamHelper::Compress(dir / "src", dir / "src.gz", cache, size, crc);
    Crc32 expect;
    expect.Update(data);
    EXPECT_EQ(size, 5000);
    EXPECT_EQ(crc, expect.Value());
    // The target already exists with other text, which must be replaced and not added to.
    WriteFile(dir / "out", "old content");
    GZipStreamHelper::Decompress(dir / "src.gz", dir / "out", cache, size, crc);
    EXPECT_EQ(ReadFile(dir / "out"), std::string(data.begin(), data.end()));
    EXPECT_EQ(size, 5000);
    EXPECT_EQ(crc, expect.Value());

    // Not gzip: an empty target, 0 and 0.
    WriteFile(dir / "plain", "this is not gzip");
    // A source that is not gzip still empties the target and reports zeros without throwing, while
    // a missing source throws. A caller that ignores the size would take the empty file for a
    // result.
    GZipStreamHelper::Decompress(dir / "plain", dir / "out", cache, size, crc);
    EXPECT_EQ(ReadFile(dir / "out"), "");
    EXPECT_EQ(size, 0);
    EXPECT_EQ(crc, 0u);
    EXPECT_THROW(GZipStreamHelper::Decompress(dir / "missing", dir / "out", cache), rt::IOException);

    // Step-wise forms: one buffer-full per step.
    auto info = std::make_shared<GZipStreamHelper::DecompressInfo>();
    rt::Routine r = GZipStreamHelper::DecompressEnumerator(dir / "src.gz", dir / "out2", cache, info);
    // Seven full buffers make 4900 bytes, and an eighth step brings the last 100.
    EXPECT_EQ(StepAll(r), 8);  // 5000 bytes through 700
    EXPECT_EQ(ReadFile(dir / "out2"), std::string(data.begin(), data.end()));
    EXPECT_EQ(info->crc32, expect.Value());
    EXPECT_EQ(info->unDecompressSize, 5000);
    EXPECT_FLOAT_EQ(info->progress(), 1.0f);

    std::optional<std::vector<uint8_t>> result;
    // Starts at a value the data does not have, so only the callback can make the check below
    // hold.
    uint32_t resultCrc = 1;
    rt::Routine a = GZipStreamHelper::GetDecompressBytesAtor(gz, cache, [&](uint32_t c, std::optional<std::vector<uint8_t>> b) {
        resultCrc = c;
        result = std::move(b);
    });
    // The callback has run by the time the routine ends; before that `result` is empty.
    StepAll(a);
    EXPECT_EQ(result, data);
    EXPECT_EQ(resultCrc, expect.Value());

    bool failed = false;
    // Unlike GetDecompressBytes, this form hands out no partial data: the callback gets 0 and no
    // bytes, and the exception then reaches whoever steps the routine. Callers have to handle
    // both.
    rt::Routine bad = GZipStreamHelper::GetDecompressBytesAtor(cut, cache, [&](uint32_t c, std::optional<std::vector<uint8_t>> b) {
        failed = c == 0 && !b;
    });
    EXPECT_THROW(StepAll(bad), rt::InvalidDataException);
    EXPECT_TRUE(failed);
}

TEST(StepwiseCopies, OneChunkPerStepAndErrors) {
    Bytes buffer(4);
    auto src = rt::MakeRef<rt::MemoryStream>(std::span<const uint8_t>(kDigits));
    auto dst = rt::MakeRef<rt::MemoryStream>();
    auto crc = std::make_shared<Crc32>();
    rt::Routine r = BF::VersionUpdate_PatchInfoCheck::CopyStream(src, dst, buffer, crc, [] {});
    // Nine bytes through a buffer of 4 go as 4, 4 and 1.
    EXPECT_EQ(StepAll(r), 3);
    EXPECT_EQ(dst->ToArray(), kDigits);
    EXPECT_EQ(crc->Value(), 0xCBF43926u);

    // The first copy left the source at its end; without going back the next one would copy
    // nothing.
    src->Position(0);
    auto writerStream = rt::MakeRef<rt::MemoryStream>();
    auto writer = std::make_shared<rt::BinaryWriter>(*writerStream);
    rt::Routine w = BF::VersionUpdate_PatchInfoCheck::CopyStream(src, writer, buffer, [] {});
    StepAll(w);
    EXPECT_EQ(writerStream->ToArray(), kDigits);

    // A write that fails calls the error action and rethrows.
    src->Position(0);
    // Room for 5 bytes: the first chunk of 4 fits, the second would end at byte 8 and fails
    // halfway through the copy.
    auto fixed = rt::MakeRef<rt::MemoryStream>(Bytes(5), true, false);
    int errors = 0;
    rt::Routine f = BF::VersionUpdate_PatchInfoCheck::CopyStream(src, fixed, buffer, [&] { ++errors; });
    EXPECT_THROW(StepAll(f), rt::NotSupportedException);
    // The action runs once for the whole failed copy, not once for each chunk.
    EXPECT_EQ(errors, 1);

    BF::OrderedMap<int> map;
    for (int i = 0; i < 6; ++i) map.Add("k" + std::to_string(i), i);
    // The predicate picks what goes: k1, k3 and k5. The result is the number removed, and the rest
    // keep their order.
    EXPECT_EQ(BF::VersionUpdate_PatchInfoCheck::RemoveByKey(map, [](const std::string&, int v) { return v % 2 == 1; }), 3);
    EXPECT_EQ(map.Keys(), (std::vector<std::string>{"k0", "k2", "k4"}));

    // A copy walks its own entries: changing it (or dropping the original)
    // leaves the other as it was.
    auto original = std::make_unique<BF::OrderedMap<int>>(map);
    BF::OrderedMap<int> copy = *original;
    EXPECT_TRUE(copy.Remove("k2"));
    EXPECT_EQ(original->Keys(), (std::vector<std::string>{"k0", "k2", "k4"}));
    // With the original gone, adding to the copy fails if it still refers to any of the original's
    // entries.
    original.reset();
    copy.Add("k9", 9);
    EXPECT_EQ(copy.Keys(), (std::vector<std::string>{"k0", "k4", "k9"}));
    // Assignment onto a map that already has entries must replace them, keys and order alike.
    map = copy;
    EXPECT_EQ(map.Keys(), copy.Keys());
}

// Passes calls on to the base class's own setters, so that the test can play the part of the
// running work.
class Operation : public BF::ASyncOperation {
public:
    void Fail(const std::string& text) { error_message(text); }
    void Step(float p) { progress(p); }
};

TEST(LongOperation, StartsEmptyAndEndsWithItsError) {
    Operation op;
    EXPECT_FALSE(op.isDone());
    EXPECT_FALSE(op.error());
    EXPECT_EQ(op.progress(), 0.0f);
    op.Step(0.5f);
    EXPECT_EQ(op.progress(), 0.5f);
    op.Fail("disk full");
    // Setting the error also ends the operation, so code that waits for isDone has to look at
    // error before it uses a result.
    EXPECT_TRUE(op.isDone());
    EXPECT_EQ(op.error().value_or(""), "disk full");
}

TEST(Seams, AnswerThroughTheResourceLayer) {
    TempDir dir;
    engine::EngineLog::SetConsole(false);
    engine::AppFolders::SetRoot(dir.path());
    // The temporary folders are in place before the resets and the first lookup, so the files
    // below are the ones found.
    engine::BuiltinFiles::UseFolder(dir / "package");
    ResourcesPath::Reset();
    BF::StreamingAssetLoad::Release();
    WriteFile(dir / "package/assets/program_config", "cfg");
    // Loose files are found under Data in the folder given to InitExterPath, by the name after it;
    // program_config is a built-in file instead.
    WriteFile(dir / "loose/Data/table.bytes", "table");
    BF::ResourcesPack::InitExterPath(dir / "loose");

    // Install returns the slots it replaces. They are kept for the end, because the slots are
    // shared by the whole process.
    const auto before = BF::ResourceFiles::Install({});
    EXPECT_FALSE(BF::ResourceFiles::GetStream("table.bytes"));  // empty slots answer "no such file"
    BF::ResourcesInit::Install();
    auto table = BF::ResourceFiles::GetStream("table.bytes");
    ASSERT_TRUE(table);
    EXPECT_EQ(ReadAll(*table), "table");
    auto cfg = BF::ResourceFiles::GetFile("program_config");
    ASSERT_TRUE(cfg);
    EXPECT_EQ(ReadAll(*cfg), "cfg");
    // The same file as bytes and not as a stream, through the same slots.
    EXPECT_EQ(BF::ResourceFiles::GetFileBytes("program_config"), ToBytes("cfg"));
    rt::Ref<rt::Stream> s;
    EXPECT_TRUE(BF::ResourceFiles::TryGetStream("program_config", s));
    // `s` still holds the stream from the call before; a failed lookup must clear it, so nobody
    // reads the old file by mistake.
    EXPECT_FALSE(BF::ResourceFiles::TryGetStream("missing", s));
    EXPECT_FALSE(s);

    // Md5's CRC-32 of a file goes through the resource layer's Crc32.
    WriteFile(dir / "digits", "123456789");
    EXPECT_EQ(BF::Md5::GetCrc32Int(dir / "digits"), 0xCBF43926u);
    // The text form is the unsigned value in decimal, 3421780262, not in hexadecimal.
    EXPECT_EQ(BF::Md5::GetCrc32(dir / "digits"), std::to_string(0xCBF43926u));

    // Puts back the slots that were there before the test; otherwise later tests would look up
    // files through the ones installed here.
    BF::ResourceFiles::Install(before);
    packtest::ResetResourceWorld();
}

}  // namespace
