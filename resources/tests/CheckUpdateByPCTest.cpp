// The desktop launcher's update against the loopback server: the build
// folder named by a text, its list against the installed one, each file
// checked for size, CRC-32 and the signed manifest's SHA-256, the rounds of
// retries and their limit, names that would leave the client folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>

#include <unistd.h>

#include "UpdateFixture.h"
#include "resources/transfer/Crc32.h"
#include "resources/update/CheckUpdateByPC.h"
#include "resources/update/UpdateManifest.h"
#include "runtime/ModuleSignature.h"

using namespace updatetest;
using BF::CheckUpdateByPC;
using BF::UpdateManifest;

namespace {

namespace fs = std::filesystem;
using Type = CheckUpdateByPC::Type;

// Runs the desktop updater from start to end against a local server and checks what lands in the
// client folder. Config writes the built-in settings that lead to the build folder, and Publish
// puts files, list, version and signed manifest there. Run then performs one update and gives its
// result. List and manifest can be made to disagree, which lets a test choose the check that has
// to catch a file. The updater's key and data path are static, so the fixture sets them for each
// test and puts them back. The last two tests cover the manifest alone: its text format and its
// check of a folder.
uint32_t CrcOf(std::string_view s) {
    BF::Crc32 c;
    c.Update(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(s.data()), s.size()));
    return c.Value();
}

// A file that cannot be opened reads as an empty string, so a comparison with expected content
// fails without further handling.
std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class PcUpdate : public FlowTest {
protected:
    PcUpdate() {
        std::string error;
        // A new key pair for each test: Publish signs with the private half, and the updater is
        // given the matching public half.
        key = *rt::ModuleSignature::NewPrivateKey(error);
        CheckUpdateByPC::trustedKey = *rt::ModuleSignature::PublicKeyOf(key, error);
        CheckUpdateByPC::SetDataPath(dir / "client/");
    }
    ~PcUpdate() override {
        // Both settings are static and would otherwise carry over into later tests.
        CheckUpdateByPC::trustedKey = rt::ModuleSignature::BuildKey();
        CheckUpdateByPC::SetDataPath("");
    }
    // The built-in config naming the text at "names/current.txt", which
    // names the build folder "builds/B1".
    void Config(bool onlyName = false, const std::string& named = {}) {
        // By default the text holds the build folder's full address; a test may give another text,
        // such as one where only the last path part counts.
        Serve("names/current.txt", named.empty() ? server->url("builds/B1") : named);
        packtest::WriteFile(dir / "package/assets/version.json",
                            std::string("{\"url\": \"") + server->url("names/current.txt") +
                                "\", \"suffix\": \"" + server->url("builds/") +
                                "\", \"onlyName\": " + (onlyName ? "true" : "false") + "}");
        // Selected after version.json has been written into the folder.
        engine::BuiltinFiles::UseFolder(dir / "package");
    }
    // Publishes files in the build folder: the data under "B1_dw/", the
    // list, its version and the manifest signed with `signer` (the trusted
    // key unless given). `listed` overrides what the list says of a file.
    void Publish(const std::map<std::string, std::string>& files,
                 const std::map<std::string, std::pair<int, uint32_t>>& listed = {},
                 const rt::ModuleSignature::PrivateKey* signer = nullptr, bool manifest = true) {
        std::string list;
        UpdateManifest m;
        for (auto& [name, content] : files) {
            // The data lies in a sibling of the build folder with "_dw" added, and ".dw" is added
            // to each file's name: a.txt is served as builds/B1_dw/a.txt.dw.
            Serve("builds/B1_dw/" + name + ".dw", content);
            int size = int(content.size());
            uint32_t crc = CrcOf(content);
            // Only the list is changed by an override. The manifest below still gets the digest
            // and size of the real content, so the two can be set against each other.
            if (auto it = listed.find(name); it != listed.end()) std::tie(size, crc) = it->second;
            // A line of the list is name, size and CRC-32 in decimal, separated by tabs.
            list += name + "\t" + std::to_string(size) + "\t" + std::to_string(crc) + "\n";
            // The digest function takes a path, so the content goes through a scratch file that
            // the next entry overwrites.
            packtest::WriteFile(dir / "scratch", content);
            m.entries[name] = UpdateManifest::Entry{*UpdateManifest::Sha256OfFile(dir / "scratch"),
                                                    int64_t(content.size())};
        }
        Serve("builds/B1/filelist.txt", list);
        // The version is the CRC-32 of the list's text, so a list with other text gets a version
        // of its own.
        Serve("builds/B1/version.txt", std::to_string(CrcOf(list)));
        if (manifest) {
            const std::string text = m.ToText();
            std::string error;
            auto signedBytes = rt::ModuleSignature::Sign(
                std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()),
                signer ? *signer : key, error);
            ASSERT_TRUE(signedBytes) << error;
            Serve("builds/B1/manifest.sig", std::string(signedBytes->begin(), signedBytes->end()));
        } else {
            // A manifest from an earlier Publish in the same test would still be served, so it has
            // to be deleted.
            fs::remove(fs::path(dir / "server/builds/B1/manifest.sig"));
        }
    }
    // A file list of the folder with its version (the list's CRC-32).
    void ServeList(const std::string& list) {
        Serve("builds/B1/filelist.txt", list);
        Serve("builds/B1/version.txt", std::to_string(CrcOf(list)));
    }
    std::optional<Type> Run() {
        // Stays empty if the callback does not run, and an empty optional differs from each Type,
        // so a lost result fails the caller's check.
        std::optional<Type> result;
        EXPECT_TRUE(RunToEnd(CheckUpdateByPC::Begin([&](Type t) { result = t; })));
        // Setting the environment variable PCDEBUG prints the captured log, which helps to see why
        // a run ended as it did.
        if (getenv("PCDEBUG"))
            for (auto& e : log.entries()) std::printf("LOG %d %s\n", int(e.level), e.text.c_str());
        return result;
    }
    // Counts since the server started, over all runs of the test, so an unchanged number after a
    // second run means that nothing was fetched again.
    size_t Requests(const std::string& path) const { return server->Requests(path).size(); }
    fs::path Client(const std::string& name) const { return fs::path(dir / "client") / name; }

    rt::ModuleSignature::PrivateKey key{};
};

TEST_F(PcUpdate, FetchesChangedFilesIntoTheClientFolderThenHasNothingToDo) {
    Config();
    Publish({{"Client.exe", "#!/bin/sh\n"}, {"data/sub/x.bin", "xxxx"}});
    EXPECT_EQ(Run(), Type::UpdateEnd);
    EXPECT_EQ(ReadAll(Client("Client.exe")), "#!/bin/sh\n");
    EXPECT_EQ(ReadAll(Client("data/sub/x.bin")), "xxxx");
    // A file in a subfolder comes from the folder's "_dw" sibling, ".dw" appended.
    EXPECT_EQ(Requests("builds/B1_dw/data/sub/x.bin.dw"), 1u);
    // The client keeps its own list of what is installed. The next run compares the published list
    // with it to find what changed.
    const std::string installed = ReadAll(Client("current_filelist.txt"));
    EXPECT_NE(installed.find("data/sub/x.bin\t4\t" + std::to_string(CrcOf("xxxx"))), std::string::npos)
        << installed;
    std::string why;
    EXPECT_TRUE(CheckUpdateByPC::ClientReady(why)) << why;

    // Nothing changed on the server, so the run ends with None and the request count stays at 1.
    EXPECT_EQ(Run(), Type::None);
    EXPECT_EQ(Requests("builds/B1_dw/data/sub/x.bin.dw"), 1u);
    // A changed file is the only one fetched again.
    Publish({{"Client.exe", "#!/bin/sh\n"}, {"data/sub/x.bin", "yyyyy"}});
    EXPECT_EQ(Run(), Type::UpdateEnd);
    EXPECT_EQ(ReadAll(Client("data/sub/x.bin")), "yyyyy");
    // Still one request after three runs: only x.bin, whose size and CRC-32 changed, was fetched a
    // second time.
    EXPECT_EQ(Requests("builds/B1_dw/Client.exe.dw"), 1u);
    EXPECT_TRUE(CheckUpdateByPC::ClientReady(why)) << why;
}

TEST_F(PcUpdate, OnlyNameTakesTheLastPathPartAfterTheSuffix) {
    // The host and folders in the text do not matter and the line break is cut off: "B1" is put
    // after the configured suffix.
    Config(true, "whatever/path/to/B1\n");
    Publish({{"a.txt", "a"}});
    EXPECT_EQ(Run(), Type::UpdateEnd);
    EXPECT_EQ(ReadAll(Client("a.txt")), "a");
    CheckUpdateByPC::Config c;
    // With no suffix set, the last part replaces the file name in url: "B7" takes the place of
    // "version.txt". With onlyName off, url comes back whole.
    c.url = "http://h/x/version.txt";
    c.onlyName = true;
    EXPECT_EQ(c.CheckURL("http://other/y/B7"), "http://h/x/B7");
    c.onlyName = false;
    EXPECT_EQ(c.CheckURL("http://other/y/B7"), "http://h/x/version.txt");
}

// Right CRC-32, wrong size: deleted, logged with both sizes, fetched again
// each pass; after three passes the update ends naming the file.
TEST_F(PcUpdate, AFileThatNeverChecksEndsTheUpdateAfterThreePasses) {
    Config();
    // The content "abc" has 3 bytes while the list claims 5 with the right CRC-32, so the size
    // alone makes the check fail.
    Publish({{"ok.txt", "fine"}, {"bad.bin", "abc"}}, {{"bad.bin", {5, CrcOf("abc")}}});
    EXPECT_EQ(Run(), Type::UpdateError);
    // One request in each of the three passes. The good file next to it is still installed.
    EXPECT_EQ(Requests("builds/B1_dw/bad.bin.dw"), 3u);
    EXPECT_FALSE(fs::exists(Client("bad.bin")));
    EXPECT_EQ(ReadAll(Client("ok.txt")), "fine");
    EXPECT_GE(log.Errors("http(crc:" + std::to_string(CrcOf("abc")) + " size:3) server:(crc:" +
                         std::to_string(CrcOf("abc")) + " size:5), 下载crc交验失败!"),
              3u);
    // The reason for giving up is logged once, while the failed check above is logged on each
    // pass.
    EXPECT_EQ(log.Errors("CheckUpdateByPC: bad.bin failed 3 passes, the update ends"), 1u);
    // What was installed so far is kept in the list.
    EXPECT_NE(ReadAll(Client("current_filelist.txt")).find("ok.txt"), std::string::npos);
    std::string why;
    EXPECT_FALSE(CheckUpdateByPC::ClientReady(why));
}

// The manifest decides what is trusted: another signer, a file whose bytes
// differ from the manifest's digest (its list entry matching the tampered
// bytes), or no manifest at all.
TEST_F(PcUpdate, NothingIsTrustedWithoutTheManifestsWord) {
    Config();
    std::string error;
    const auto other = *rt::ModuleSignature::NewPrivateKey(error);
    // Everything matches except the signer, and the run has to stop before any data is requested.
    Publish({{"Client.exe", "real"}}, {}, &other);
    EXPECT_EQ(Run(), Type::UpdateError);
    EXPECT_EQ(Requests("builds/B1_dw/Client.exe.dw"), 0u);
    EXPECT_EQ(log.Errors("the manifest's signature does not hold"), 1u);

    Publish({{"Client.exe", "real"}});
    // "evil" is as long as "real", and the list is rewritten to its CRC-32. Size and CRC therefore
    // pass, and only the SHA-256 in the signed manifest tells the two apart.
    Serve("builds/B1_dw/Client.exe.dw", "evil");
    ServeList("Client.exe\t4\t" + std::to_string(CrcOf("evil")) + "\n");
    EXPECT_EQ(Run(), Type::UpdateError);
    EXPECT_FALSE(fs::exists(Client("Client.exe")));
    EXPECT_GE(log.Errors("Client.exe differs from the manifest's SHA-256"), 1u);

    // Publishes without a manifest and removes the one from the step before. ClientReady must
    // refuse as well and say why.
    Publish({{"Client.exe", "real"}}, {}, nullptr, false);
    EXPECT_EQ(Run(), Type::UpdateError);
    std::string why;
    EXPECT_FALSE(CheckUpdateByPC::ClientReady(why));
    EXPECT_NE(why.find("no verified manifest"), std::string::npos) << why;
}

TEST_F(PcUpdate, NamesThatWouldLeaveTheClientFolderAreRefused) {
    Config();
    Publish({{"good.txt", "g"}});
    // The list is replaced after Publish, so the manifest knows good.txt only. The second name
    // uses a backslash, which is a separator on Windows.
    ServeList("good.txt\t1\t" + std::to_string(CrcOf("g")) + "\n..\\evil.txt\t1\t1\n");
    Run();
    EXPECT_TRUE(fs::exists(Client("good.txt")));
    EXPECT_FALSE(fs::exists(fs::path(dir / "evil.txt")));
    // On Linux a backslash is an ordinary character in a file name, so the name could also have
    // been created literally inside the client folder. Both places are checked.
    EXPECT_FALSE(fs::exists(Client("..\\evil.txt")));
    EXPECT_EQ(log.Errors("would leave its folder"), 1u);
}

TEST_F(PcUpdate, ADamagedVersionTextEndsTheComparisonWithNothingToFetch) {
    Config();
    Publish({{"a.txt", "a"}});
    // The list itself is intact; only its version cannot be read as a number. The run then reports
    // None and not an error, and installs nothing.
    Serve("builds/B1/version.txt", "not a number");
    EXPECT_EQ(Run(), Type::None);
    EXPECT_FALSE(fs::exists(Client("a.txt")));
}

TEST_F(PcUpdate, ANameThatCannotBeFetchedIsAnUpdateError) {
    packtest::WriteFile(dir / "package/assets/version.json",
                        "{\"url\": \"" + server->url("names/none.txt") + "\"}");
    engine::BuiltinFiles::UseFolder(dir / "package");
    EXPECT_EQ(Run(), Type::UpdateError);
    // Settings that are not valid JSON are logged, and the run goes on with the default address,
    // which also ends in an error here.
    packtest::WriteFile(dir / "package/assets/version.json", "{not json");
    engine::BuiltinFiles::UseFolder(dir / "package");
    EXPECT_EQ(Run(), Type::UpdateError);  // the default address answers nothing either
    EXPECT_EQ(log.Errors("CheckUpdateByPC: version.json cannot be read"), 1u);
}

TEST(PcManifest, ParsesOnlyWholeWellFormedTexts) {
    // A SHA-256 is 32 bytes, so 64 hexadecimal digits.
    const std::string digest(64, 'a');
    // Each faulty text breaks one rule: a final line break, three fields, a full digest, a size
    // that is not negative and fits 64 bits, a relative name without ".." or backslash, and no
    // name twice. The 20-digit size is above the largest signed 64-bit number, which has 19
    // digits.
    struct Case {
        std::string text;
        const char* error;  // a part of it; none: parses
    } cases[] = {
        {digest + "\t3\ta.txt\n" + digest + "\t0\tsub/b\n", nullptr},
        {digest + "\t3\ta.txt", "cut short"},
        {digest + "\t3\n", "three fields"},
        {std::string(63, 'a') + "\t3\ta\n", "SHA-256"},
        {digest + "\t-1\ta\n", "size"},
        {digest + "\t99999999999999999999\ta\n", "size"},
        {digest + "\t1\t../a\n", "outside"},
        {digest + "\t1\t/abs\n", "outside"},
        {digest + "\t1\ta\\b\n", "outside"},
        {digest + "\t1\ta\n" + digest + "\t1\ta\n", "twice"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string error;
        auto m = UpdateManifest::Parse(c.text, error);
        if (!c.error) {
            ASSERT_TRUE(m) << error;
            // Writing the parsed manifest out again has to give the same text.
            EXPECT_EQ(m->ToText(), c.text);
        } else {
            EXPECT_FALSE(m);
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
        }
    }
}

TEST(PcManifest, AFolderChecksInOneReadOnAnyThreadCountAndNamesTheFirstFault) {
    // 100 files, so several threads share the check; every damage leaves
    // the same first fault whatever the thread count.
    const fs::path dir = fs::temp_directory_path() / ("duru-manifest-" + std::to_string(::getpid()));
    // Clears what an earlier run with the same process id may have left.
    fs::remove_all(dir);
    // Three digits with leading zeros make the order of the names the order of the numbers, so the
    // first fault by name is also the one with the lowest number.
    auto name = [](int i) {
        char b[32];
        std::snprintf(b, sizeof b, "d/f%03d.bin", i);
        return std::string(b);
    };
    // Length and letter depend on the number: file 55 has 100 + 55 * 37 = 2135 bytes, the size
    // that the "shorter" case expects in its message.
    auto content = [](int i) { return std::string(size_t(100 + i * 37), char('a' + i % 26)); };
    auto write = [&](int i, const std::string& bytes) {
        fs::create_directories((dir / name(i)).parent_path());
        std::ofstream(dir / name(i), std::ios::binary) << bytes;
    };
    // Deletes the whole folder first, because a case may leave a directory where a file belongs,
    // and writing over it would fail.
    auto reset = [&] {
        fs::remove_all(dir);
        for (int i = 0; i < 100; ++i) write(i, content(i));
    };
    reset();
    std::string error;
    // Taken once from the intact folder; all damaged versions are measured against this one
    // manifest.
    const std::optional<UpdateManifest> m = UpdateManifest::OfFolder(dir.string(), error);
    ASSERT_TRUE(m) << error;
    ASSERT_EQ(m->entries.size(), 100u);
    // In "two faults" file 90 is damaged before file 40, yet the message must name 40: the first
    // fault by name wins, whichever was made or found first.
    struct Case {
        const char* what;
        std::function<void()> damage;
        const char* error;  // what the message holds; none: the folder matches
    } cases[] = {
        {"unchanged", [] {}, nullptr},
        {"one changed byte", [&] { write(70, content(70).replace(0, 1, "!")); }, "d/f070.bin differs"},
        {"two faults", [&] { write(90, "x"), write(40, content(40).replace(5, 1, "!")); },
         "d/f040.bin differs"},
        {"shorter", [&] { write(55, "short"); }, "d/f055.bin has 5 bytes, the manifest 2135"},
        {"gone", [&] { fs::remove(dir / name(99)); }, "d/f099.bin is missing"},
        {"a folder in its place", [&] { fs::remove(dir / name(3)), fs::create_directories(dir / name(3)); },
         "d/f003.bin is missing"},
    };
    for (const Case& c : cases) {
        // Each damage is checked with one reader, with three, and with 0, the value that is put
        // back after each check. The folder is rebuilt every time.
        for (int readers : {1, 3, 0}) {
            SCOPED_TRACE(std::string(c.what) + ", readers " + std::to_string(readers));
            reset();
            c.damage();
            UpdateManifest::readers = readers;
            std::map<std::string, uint32_t> crcs;
            error.clear();
            const bool ok = m->Matches(dir.string(), error, &crcs);
            // The reader count is static, so it is put back before a failed ASSERT can leave the
            // test.
            UpdateManifest::readers = 0;
            if (!c.error) {
                ASSERT_TRUE(ok) << error;
                ASSERT_EQ(crcs.size(), 100u);
                // The CRC-32 values come out of the same call as the digest check, so a caller
                // that needs both does not have to read the files again.
                for (int i = 0; i < 100; ++i) EXPECT_EQ(crcs[name(i)], CrcOf(content(i))) << name(i);
            } else {
                EXPECT_FALSE(ok);
                EXPECT_NE(error.find(c.error), std::string::npos) << error;
            }
        }
    }
    fs::remove_all(dir);
}

}  // namespace
