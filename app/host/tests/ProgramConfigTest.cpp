/*
 * Checks how the built-in config text turns into a version and pack type, when the program counts
 * as the run version, and which row of the version table a channel gets. The fixture redirects one
 * resource slot to Builtin, which serves g_text; Read changes that text and forces the config to
 * be parsed again. The slots and the config are shared by the process, so the fixture puts them
 * back after each test.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "LogCapture.h"
#include "app/host/ProgramConfig.h"
#include "app/host/ProgramVersion.h"
#include "core/util/ResourceFiles.h"
#include "engine/files/AppFolders.h"

namespace {

using BF::ProgramConfig;
using BF::ProgramVersion;
using BF::Version;

// No value stands for a missing file. It is a global because the slot holds a plain function,
// which cannot reach the fixture.
std::optional<std::string> g_text;

rt::Ref<rt::Stream> Builtin(const std::string& file) {
    if (file != ProgramConfig::filename || !g_text) return nullptr;
    return rt::MakeRef<rt::MemoryStream>(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(g_text->data()), g_text->size()));
}

class ProgramConfigTest : public ::testing::Test {
protected:
    ProgramConfigTest() {
        // Starts from the current slots and changes a single one, so the others keep working
        // during the test.
        auto slots = previous_ = BF::ResourceFiles::Current();
        slots.streamingAssetGetFile = &Builtin;
        BF::ResourceFiles::Install(slots);
    }
    ~ProgramConfigTest() override {
        BF::ResourceFiles::Install(previous_);
        ProgramConfig::Reset();
        g_text.reset();
    }
    // The text must be in place before Default runs, and Reset is needed because Default would
    // otherwise return the config parsed earlier.
    const ProgramConfig& Read(std::optional<std::string> text) {
        g_text = std::move(text);
        ProgramConfig::Reset();
        return ProgramConfig::Default();
    }
    BF::ResourceFiles::Slots previous_;
    testsupport::LogCapture log;
};

TEST_F(ProgramConfigTest, FileForms) {
    // In the third case the byte order mark and the carriage return must both vanish. Its literal
    // is split because the hex escape would otherwise take in the "2" that follows.
    struct Case {
        std::optional<std::string> text;
        Version version;
        std::string packType;
    } cases[] = {
        {std::nullopt, Version(10, 0, 0), "editor"},  // missing file
        {"1.2.3\nandroid\nignored", Version(1, 2, 3), "android"},
        {"\xEF\xBB\xBF" "2.0\r\nios", Version(2, 0), "ios"},
        {"3.1.4", Version(3, 1, 4), ""},  // no second line: no pack type
        {"not a version\nandroid", Version(0, 0, 0), "android"},
    };
    for (const Case& c : cases) {
        const ProgramConfig& pc = Read(c.text);
        EXPECT_EQ(pc.version, c.version) << c.text.value_or("(missing)");
        EXPECT_EQ(pc.packType, c.packType) << c.text.value_or("(missing)");
    }
    // Only the malformed version is reported this way; the missing file and the absent second line
    // are not.
    EXPECT_EQ(log.Errors("is not a version"), 1u);
}

TEST_F(ProgramConfigTest, RunVersionNeedsTheServerVersion) {
    Read("1.2.3\nandroid");
    EXPECT_FALSE(ProgramConfig::isRunVersion());
    ProgramConfig::ServerVersion(Version(1, 2, 4));
    EXPECT_FALSE(ProgramConfig::isRunVersion());
    // Replaces the earlier server version; 1.2.3 now equals the program's own, where 1.2.4 did
    // not.
    ProgramConfig::ServerVersion(Version(1, 2, 3));
    EXPECT_TRUE(ProgramConfig::isRunVersion());
}

std::vector<uint8_t> Table(std::string_view s) { return std::vector<uint8_t>(s.begin(), s.end()); }

TEST_F(ProgramConfigTest, ProgramVersionTableChannelRule) {
    Read("1.2.3\nandroid");
    // The columns start with channel, version and url, and the last is the md5. For channel a the
    // "0" row becomes 1.2.3 and beats the later 2.0.0; channel b has no such row, so its last one
    // is taken.
    const auto table = Table(
        "a\t1.0.0\turl1\tt1\tm1\n"
        "a\t0\turl2\tt2\t\n"         // the program's own version: wins at once
        "a\t2.0.0\turl3\tt3\tm3\n"
        "b\t2.0.0\turlb1\ttb\t\r\n"
        "b\t3.0.0\turlb2\ttb\tmb\n"  // the last row of the channel
        "c\tbad\tu\tt\tm\n");
    std::optional<ProgramVersion::Data> d;
    ASSERT_TRUE(ProgramVersion::Load(table, "a", d));
    EXPECT_EQ(d->url, "url2");
    EXPECT_EQ(d->version, Version(1, 2, 3));
    EXPECT_EQ(d->md5, "");
    ASSERT_TRUE(ProgramVersion::Load(table, "b", d));
    EXPECT_EQ(d->url, "urlb2");
    EXPECT_EQ(d->md5, "mb");
    EXPECT_FALSE(ProgramVersion::Load(table, "c", d));
    EXPECT_FALSE(ProgramVersion::Load(table, "z", d));
    // d still held the row of channel b before the failed loads, so a failure has to clear it.
    EXPECT_FALSE(d);
}

TEST_F(ProgramConfigTest, PackageFileIsNamedByMd5OrVersion) {
    ProgramVersion::Data d;
    d.version = Version(2, 1, 0);
    const std::string folder = engine::AppFolders::temporaryCachePath() + "UpdateTemp/";
    // Without an md5 the version names the file; once the md5 is set it takes over.
    EXPECT_EQ(d.GetLocalFile(), folder + "2.1.0.apk");
    d.md5 = "abc";
    EXPECT_EQ(d.GetLocalFile(), folder + "abc.apk");
}

}  // namespace
