#include "resources/transfer/FtpUpload.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>

#include "FtpPeer.h"
#include "LogCapture.h"

namespace fs = std::filesystem;
using BF::FtpUpload;
using ftptest::FtpPeer;

namespace {

std::string ReadFile(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

void WriteFile(const fs::path& p, const std::string& bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
}

std::string Pattern(size_t n) {
    std::string s(n, '\0');
    uint32_t x = 2463534242u;
    for (auto& c : s) {
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        c = char(x);
    }
    return s;
}

// One peer per mode for the whole suite; the local files live in a
// temporary folder of the test.
class FtpUploadTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!ftptest::HavePeer()) return;
        peer_ = new FtpPeer;
        startError_ = peer_->Start("tls");
    }
    static void TearDownTestSuite() {
        delete peer_;
        peer_ = nullptr;
    }
    void SetUp() override {
        if (!ftptest::HavePeer()) GTEST_SKIP() << "python3-pyftpdlib is not installed: run scripts/setup.sh";
        ASSERT_EQ(startError_, "");
        saved_ = FtpUpload::options();
        FtpUpload::options().caFile = ftptest::Certs() + "/ca.pem";
        local_ =
            fs::temp_directory_path() / ("ftp_local_" + std::to_string(getpid()) + "_" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(local_);
        fs::create_directories(local_);
    }
    void TearDown() override {
        FtpUpload::options() = saved_;
        FtpUpload::openRead = nullptr;
        if (peer_) {
            for (auto& e : log_.entries())
                EXPECT_EQ(e.text.find(peer_->password()), std::string::npos) << e.text;
        }
        std::error_code ec;
        fs::remove_all(local_, ec);
    }
    FtpUpload Client(const std::string& path, const FtpPeer& p) {
        return FtpUpload(p.url(path), p.user(), p.password());
    }
    FtpUpload Client(const std::string& path) { return Client(path, *peer_); }

    static FtpPeer* peer_;
    static std::string startError_;
    FtpUpload::Options saved_;
    fs::path local_;
    testsupport::LogCapture log_;
};
FtpPeer* FtpUploadTest::peer_ = nullptr;
std::string FtpUploadTest::startError_;

TEST_F(FtpUploadTest, UploadsArriveByteExactAndLeaveTheAddressWithoutSlash) {
    fs::create_directories(fs::path(peer_->root()) / "up");
    for (size_t n : {size_t(0), size_t(4095), size_t(4096), size_t(4097), size_t(1) << 20}) {
        SCOPED_TRACE(n);
        const std::string bytes = Pattern(n);
        const fs::path src = local_ / ("f" + std::to_string(n) + ".bin");
        WriteFile(src, bytes);
        FtpUpload ftp = Client("up/f" + std::to_string(n) + ".bin/");
        ftp.Upload(src.string());
        EXPECT_EQ(ftp.ftpURL(), peer_->url("up/f" + std::to_string(n) + ".bin"));
        EXPECT_EQ(ReadFile(fs::path(peer_->root()) / "up" / src.filename()), bytes);
    }
    EXPECT_EQ(log_.Errors(), 0u);
}

TEST_F(FtpUploadTest, MissingLocalFileIsLoggedAndNothingSent) {
    FtpUpload ftp = Client("up/none.bin");
    const std::string missing = (local_ / "none.bin").string();
    ftp.Upload(missing);
    EXPECT_EQ(log_.Errors("does not exists fileName:" + missing), 1u);
    EXPECT_FALSE(fs::exists(fs::path(peer_->root()) / "up" / "none.bin"));
}

TEST_F(FtpUploadTest, MakeDirCreatesOnlyWhenTheListingFails) {
    FtpUpload ftp = Client("made/");
    EXPECT_FALSE(ftp.DirectoryIsExist());
    EXPECT_EQ(ftp.ftpURL(), peer_->url("made/"));
    ftp.MakeDir();
    EXPECT_EQ(ftp.ftpURL(), peer_->url("made"));
    EXPECT_TRUE(fs::is_directory(fs::path(peer_->root()) / "made"));
    EXPECT_TRUE(ftp.DirectoryIsExist());
    EXPECT_EQ(ftp.ftpURL(), peer_->url("made/"));
    auto count = [](const std::string& text, const std::string& part) {
        size_t n = 0;
        for (size_t p = text.find(part); p != std::string::npos; p = text.find(part, p + 1)) ++n;
        return n;
    };
    const size_t before = count(peer_->logText(), "MKD");
    ftp.MakeDir();  // the listing succeeds now: no second MKD
    EXPECT_EQ(count(peer_->logText(), "MKD"), before);
    EXPECT_EQ(log_.Errors(), 0u);
}

TEST_F(FtpUploadTest, FileListInOrderEndsAtAnEmptyLineAndIsNoneForAMissingFolder) {
    const fs::path dir = fs::path(peer_->root()) / "listed";
    for (const char* n : {"b.txt", "a.txt", "c.txt"}) WriteFile(dir / n, "x");
    FtpUpload ftp = Client("listed");
    auto names = ftp.GetFileList();
    EXPECT_EQ(ftp.ftpURL(), peer_->url("listed/"));
    ASSERT_TRUE(names);
    EXPECT_EQ(*names, (std::vector<std::string>{"a.txt", "b.txt", "c.txt"}));

    fs::create_directories(fs::path(peer_->root()) / "blank");
    names = Client("blank").GetFileList();
    ASSERT_TRUE(names);
    EXPECT_EQ(*names, (std::vector<std::string>{"a1", "b2"}));

    fs::create_directories(fs::path(peer_->root()) / "empty");
    names = Client("empty/").GetFileList();
    ASSERT_TRUE(names);
    EXPECT_TRUE(names->empty());

    EXPECT_FALSE(Client("no/such/folder").GetFileList());
    EXPECT_EQ(log_.Errors(), 0u);  // a failed listing is silent
}

TEST_F(FtpUploadTest, CopyNames) {
    struct Case {
        std::string path, existing, expected;
    } cases[] = {
        {"logs/run.log", "", "logs/run__copy__.log"},
        {"logs/run.log", "logs/run__copy__.log", "logs/run__copy____copy__.log"},
        {"logs/run", "", "logs/run__copy__"},
        {"logs/run", "logs/run__copy__", "logs/run__copy____copy__"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path + " with " + c.existing);
        fs::remove_all(local_ / "logs");
        fs::create_directories(local_ / "logs");
        if (!c.existing.empty()) WriteFile(local_ / c.existing, "old");
        EXPECT_EQ(FtpUpload::GetCopyFile((local_ / c.path).string()), (local_ / c.expected).string());
    }
}

TEST_F(FtpUploadTest, AFileThatCannotBeOpenedIsSentFromACopy) {
    const std::string bytes = Pattern(10000);
    const fs::path src = local_ / "logs" / "run.log";
    WriteFile(src, bytes);
    WriteFile(local_ / "logs" / "run__copy__.log", "someone else's");
    int opens = 0;
    FtpUpload::openRead = [&](const std::string& path) -> std::unique_ptr<std::istream> {
        ++opens;
        EXPECT_EQ(path, src.string());
        return nullptr;  // as while another writer holds the file
    };
    fs::create_directories(fs::path(peer_->root()) / "logs");
    Client("logs/run.log").Upload(src.string());
    EXPECT_EQ(opens, 1);
    EXPECT_EQ(ReadFile(fs::path(peer_->root()) / "logs" / "run.log"), bytes);
    EXPECT_FALSE(fs::exists(local_ / "logs" / "run__copy____copy__.log"));  // the copy is gone
    EXPECT_EQ(ReadFile(local_ / "logs" / "run__copy__.log"), "someone else's");
    EXPECT_EQ(log_.Errors(), 0u);
}

TEST_F(FtpUploadTest, RefusalsAreLoggedWithTheirReplyAndAddress) {
    const fs::path src = local_ / "r.bin";
    WriteFile(src, Pattern(5000));
    struct Case {
        const char* name;
        std::string path, password, reply;
    } cases[] = {
        {"wrong password", "up/r.bin", "not-the-password", "reply 530"},
        {"read-only folder", "ro/r.bin", peer_->password(), "reply 550"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        log_.Clear();
        FtpUpload ftp(peer_->url(c.path), peer_->user(), c.password);
        ftp.Upload(src.string());
        EXPECT_EQ(log_.Errors("FtpUpload Upload failed: " + c.reply), 1u)
            << (log_.count() ? log_.entries().back().text : "");
        EXPECT_TRUE(log_.Contains(peer_->url(c.path)));
        EXPECT_FALSE(log_.Contains(c.password));
        EXPECT_FALSE(fs::exists(fs::path(peer_->root()) / c.path));
        if (HasFailure())
            std::cerr << peer_->logText().substr(
                peer_->logText().size() > 3000 ? peer_->logText().size() - 3000 : 0);
    }
}

TEST_F(FtpUploadTest, CredentialsInTheAddressStayOutOfTheLog) {
    EXPECT_EQ(FtpUpload::Redact("ftp://me:secret@host:21/a/b"), "ftp://host:21/a/b");
    EXPECT_EQ(FtpUpload::Redact("ftp://host/a@b"), "ftp://host/a@b");
    const fs::path src = local_ / "r.bin";
    WriteFile(src, "abc");
    FtpUpload ftp(peer_->url("ro/x.bin", "me:secret@localhost"), peer_->user(), "wrong");
    ftp.Upload(src.string());
    EXPECT_EQ(log_.Errors("FtpUpload Upload failed"), 1u);
    EXPECT_FALSE(log_.Contains("secret"));
}

// Peers that must be refused before the login: no TLS, a certificate of
// another CA, a certificate for another host name.
TEST_F(FtpUploadTest, ServersWithoutTrustedTlsAreRefusedBeforeThePassword) {
    FtpPeer plain;
    ASSERT_EQ(plain.Start("plain"), "");
    const fs::path src = local_ / "t.bin";
    WriteFile(src, "payload");
    struct Case {
        const char* name;
        const FtpPeer* peer;
        std::string host, caFile, reason;
    } cases[] = {
        {"no TLS", &plain, "localhost", ftptest::Certs() + "/ca.pem", "the server offers no TLS"},
        {"another CA", peer_, "localhost", ftptest::Certs() + "/other-ca.pem", "certificate"},
        {"another host name", peer_, "127.0.0.1", ftptest::Certs() + "/ca.pem", "127.0.0.1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        log_.Clear();
        FtpUpload::options().caFile = c.caFile;
        const std::string before = c.peer->logText();
        FtpUpload ftp(c.peer->url("up/t.bin", c.host), c.peer->user(), c.peer->password());
        ftp.Upload(src.string());
        EXPECT_EQ(log_.Errors("FtpUpload Upload failed"), 1u);
        EXPECT_EQ(log_.Errors(c.reason), 1u) << (log_.count() ? log_.entries().back().text : "");
        EXPECT_FALSE(ftp.DirectoryIsExist());
        const std::string after = c.peer->logText().substr(before.size());
        EXPECT_EQ(after.find("PASS"), std::string::npos) << after;
        EXPECT_EQ(after.find("USER"), std::string::npos) << after;
    }
}

TEST_F(FtpUploadTest, AServerCutMidTransferIsALoggedRefusal) {
    FtpPeer cut;
    ASSERT_EQ(cut.Start("cut"), "");
    fs::create_directories(fs::path(cut.root()) / "up");
    const fs::path src = local_ / "big.bin";
    WriteFile(src, Pattern(1 << 20));
    Client("up/big.bin", cut).Upload(src.string());
    EXPECT_EQ(log_.Errors("FtpUpload Upload failed"), 1u);
    EXPECT_TRUE(log_.Contains(cut.url("up/big.bin")));
}

TEST_F(FtpUploadTest, StallingGarbageAndLongListingsEndLogged) {
    FtpUpload::options().replyTimeoutMs = 1000;
    FtpUpload::options().stallSeconds = 1;
    FtpUpload::options().totalTimeoutMs = 5000;
    const fs::path src = local_ / "s.bin";
    WriteFile(src, Pattern(100));
    for (const char* mode : {"stall", "garbage"}) {
        SCOPED_TRACE(mode);
        log_.Clear();
        FtpPeer p;
        ASSERT_EQ(p.Start(mode), "");
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(Client("dir", p).GetFileList());
        Client("s.bin", p).Upload(src.string());
        EXPECT_EQ(log_.Errors("FtpUpload Upload failed"), 1u);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    }
    FtpPeer many;
    ASSERT_EQ(many.Start("many"), "");
    fs::create_directories(fs::path(many.root()) / "dir");
    auto names = Client("dir", many).GetFileList();
    ASSERT_TRUE(names);
    ASSERT_EQ(names->size(), 100000u);
    EXPECT_EQ(names->front(), "n000000");
    EXPECT_EQ(names->back(), "n099999");
    FtpUpload::options().listLimit = 1000;
    log_.Clear();
    EXPECT_FALSE(Client("dir", many).GetFileList());
    EXPECT_EQ(log_.Errors("is longer than 1000 bytes"), 1u);
}

}  // namespace
