#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "EngineFixture.h"
#include "engine/files/BuiltinFiles.h"
#include "engine/files/ZipArchive.h"
#include "engine/files/ZipWriter.h"

namespace {

namespace fs = std::filesystem;
using engine::ZipArchive;

class Zip : public enginetest::EngineTest {
protected:
    Zip() : dir_(fs::temp_directory_path() / ("engine_zip_" + std::to_string(::getpid()))) {
        fs::create_directories(dir_);
    }
    ~Zip() override {
        engine::BuiltinFiles::Clear();
        fs::remove_all(dir_);
    }
    std::string Path(const char* name) const { return (dir_ / name).string(); }
    std::string WritePackage() {
        std::string path = Path("package.zip");
        engine::ZipWriter w;
        EXPECT_TRUE(w.Open(path));
        EXPECT_TRUE(w.Add("assets/stored.txt", std::string_view("stored bytes, read in place"), false));
        EXPECT_TRUE(w.Add("assets/Data/packed.txt", std::string(5000, 'x'), true));
        EXPECT_TRUE(w.Add("classes.dex", std::string_view("not an asset")));
        EXPECT_TRUE(w.Close());
        return path;
    }
    static std::vector<uint8_t> Bytes(const std::string& path) {
        std::ifstream f(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
    }
    static std::string Text(const std::vector<uint8_t>& b) { return {b.begin(), b.end()}; }

    fs::path dir_;
};

TEST_F(Zip, StoredEntryOpensInPlace) {
    std::string path = WritePackage();
    auto zip = ZipArchive::OpenFile(path);
    ASSERT_TRUE(zip->ok());
    ASSERT_EQ(zip->entries().size(), 3u);
    const engine::ZipEntry* stored = zip->Find("assets/stored.txt");
    ASSERT_NE(stored, nullptr);
    auto w = zip->Window(*stored);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->path, path);
    // The window is the entry's bytes exactly, at that offset of the archive file.
    std::vector<uint8_t> file = Bytes(path);
    ASSERT_LE(w->offset + w->length, file.size());
    EXPECT_EQ(std::string(file.begin() + w->offset, file.begin() + w->offset + w->length),
              "stored bytes, read in place");

    const engine::ZipEntry* packed = zip->Find("assets/Data/packed.txt");
    ASSERT_NE(packed, nullptr);
    EXPECT_FALSE(zip->Window(*packed));
    std::vector<uint8_t> out;
    ASSERT_TRUE(zip->ReadAll(*packed, out));
    EXPECT_EQ(Text(out), std::string(5000, 'x'));
    EXPECT_LT(packed->compressedSize, 5000u);

    // The same archive in memory gives the same entries and windows into its copy.
    auto mem = ZipArchive::OpenMemory(file);
    ASSERT_TRUE(mem->ok());
    auto mw = mem->Window(*mem->Find("assets/stored.txt"));
    ASSERT_TRUE(mw && mw->memory);
    ASSERT_TRUE(ZipArchive::ReadWindow(*mw, out));
    EXPECT_EQ(Text(out), "stored bytes, read in place");
}

TEST_F(Zip, InflatingStreamReadsInChunks) {
    auto zip = ZipArchive::OpenFile(WritePackage());
    auto s = zip->OpenStream(*zip->Find("assets/Data/packed.txt"));
    ASSERT_TRUE(s);
    uint8_t buf[1000];
    size_t total = 0;
    for (int64_t n; (n = s->Read(buf, sizeof buf)) > 0;) total += static_cast<size_t>(n);
    EXPECT_EQ(total, 5000u);
    EXPECT_TRUE(s->eof());
}

TEST_F(Zip, DamagedArchivesGiveNoEntries) {
    std::vector<uint8_t> good = Bytes(WritePackage());
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases = {
        {"empty", {}},
        {"not a zip", std::vector<uint8_t>(100, 'A')},
        {"cut in half", std::vector<uint8_t>(good.begin(), good.begin() + good.size() / 2)},
    };
    // A central directory that points the stored entry past the end of the file.
    std::vector<uint8_t> far = good;
    for (size_t i = 0; i + 46 < far.size(); ++i)
        if (far[i] == 'P' && far[i + 1] == 'K' && far[i + 2] == 1 && far[i + 3] == 2) {
            far[i + 42] = far[i + 43] = far[i + 44] = 0x7F;  // local header offset
            break;
        }
    cases.push_back({"entry outside the archive", far});
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        reports.clear();
        auto zip = ZipArchive::OpenMemory(c.bytes, c.what);
        EXPECT_FALSE(zip->ok());
        EXPECT_TRUE(zip->entries().empty());
        EXPECT_EQ(Errors("zip:"), 1u);
    }

    // Damaged deflated data is caught when it is read, not when the archive opens.
    std::vector<uint8_t> bad = good;
    const std::string name = "assets/Data/packed.txt";
    for (size_t i = 0; i + 30 + name.size() < bad.size(); ++i)
        if (bad[i] == 'P' && bad[i + 1] == 'K' && bad[i + 2] == 3 && bad[i + 3] == 4 &&
            std::string(bad.begin() + i + 30, bad.begin() + i + 30 + name.size()) == name) {
            size_t data = i + 30 + name.size() + (bad[i + 28] | bad[i + 29] << 8);
            for (size_t k = data + 2; k < data + 12; ++k) bad[k] ^= 0x5A;
            break;
        }
    reports.clear();
    auto zip = ZipArchive::OpenMemory(bad);
    ASSERT_TRUE(zip->ok());
    std::vector<uint8_t> out;
    EXPECT_FALSE(zip->ReadAll(*zip->Find(name), out));
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(Errors("zip: entry 'assets/Data/packed.txt'"), 1u);
    EXPECT_FALSE(ZipArchive::OpenFile(Path("missing.zip"))->ok());
}

TEST_F(Zip, BuiltinFilesFromZipOrFolder) {
    ASSERT_TRUE(engine::BuiltinFiles::UseZip(WritePackage()));
    std::string text;
    EXPECT_TRUE(engine::BuiltinFiles::ReadText("stored.txt", text));
    EXPECT_EQ(text, "stored bytes, read in place");
    EXPECT_TRUE(engine::BuiltinFiles::ReadText("Data/packed.txt", text));
    EXPECT_EQ(text.size(), 5000u);
    EXPECT_TRUE(engine::BuiltinFiles::Window("stored.txt"));
    EXPECT_FALSE(engine::BuiltinFiles::Exists("classes.dex"));  // outside assets/
    EXPECT_EQ(engine::BuiltinFiles::List("Data/"), std::vector<std::string>{"Data/packed.txt"});

    fs::create_directories(dir_ / "pkg/assets/Data");
    std::ofstream(dir_ / "pkg/assets/Data/a.txt") << "folder file";
    std::ofstream(dir_ / "secret.txt") << "outside";
    engine::BuiltinFiles::UseFolder(Path("pkg"));
    EXPECT_TRUE(engine::BuiltinFiles::ReadText("Data/a.txt", text));
    EXPECT_EQ(text, "folder file");
    auto w = engine::BuiltinFiles::Window("Data/a.txt");
    ASSERT_TRUE(w);
    EXPECT_EQ(w->length, 11u);
    EXPECT_FALSE(engine::BuiltinFiles::ReadText("../../secret.txt", text));
    EXPECT_FALSE(engine::BuiltinFiles::Exists("stored.txt"));
    EXPECT_EQ(engine::BuiltinFiles::List(), std::vector<std::string>{"Data/a.txt"});

    std::ofstream(Path("broken.zip")) << "PK not really";
    EXPECT_FALSE(engine::BuiltinFiles::UseZip(Path("broken.zip")));
    EXPECT_FALSE(engine::BuiltinFiles::Exists("Data/a.txt"));
}

}  // namespace
