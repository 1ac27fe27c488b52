// Starting a program: its arguments reach it as given (no shell), it runs in
// the working folder, and a program or folder that is not there is an error
// of the start itself.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "device/Process.h"

namespace {

namespace fs = std::filesystem;

// Gives each test a scratch tree named after the process id, so two test runs at the same time do
// not share files. Tests in one process reuse the path in turn, as the destructor clears it before
// the next fixture is built.
class Processes : public ::testing::Test {
protected:
    Processes() {
        dir = fs::temp_directory_path() / ("duru-process-" + std::to_string(::getpid()));
        fs::create_directories(dir / "work");
        // The record appears whole, as the script's last step.
        std::ofstream(dir / "record.sh") << "#!/bin/sh\n"
                                            "pwd > \"$PWD/seen.tmp\"\n"
                                            "for a in \"$@\"; do echo \"[$a]\" >> \"$PWD/seen.tmp\"; done\n"
                                            "mv \"$PWD/seen.tmp\" \"$PWD/seen.txt\"\n";
        // A file written through a stream gets no execute permission, and without it the start
        // would fail.
        fs::permissions(dir / "record.sh", fs::perms::owner_all);
    }
    // The error_code overload keeps a failed removal from throwing out of the destructor, which
    // would end the test run.
    ~Processes() override {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    // Polls for the script's final file, up to 200 waits of 10 ms, about two seconds. If it never
    // comes, the stream fails to open and the empty result fails the caller's comparison.
    std::string Seen() {
        const fs::path f = dir / "work/seen.txt";
        for (int i = 0; i < 200 && !fs::exists(f); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::ifstream in(f);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    fs::path dir;
};

TEST_F(Processes, ArgumentsReachTheProgramAsGivenInItsWorkingFolder) {
    std::string error;
    // A shell could split "a b", drop the empty argument and run the touch, which would leave x in
    // the working folder.
    ASSERT_TRUE(device::StartProcess((dir / "record.sh").string(), {"-R", "a b", "$(touch x);", ""},
                                     (dir / "work").string(), error))
        << error;
    EXPECT_EQ(Seen(), (dir / "work").string() + "\n[-R]\n[a b]\n[$(touch x);]\n[]\n");
    EXPECT_FALSE(fs::exists(dir / "work/x"));
}

TEST_F(Processes, AProgramOrFolderThatIsNotThereIsAnError) {
    std::string error;
    EXPECT_FALSE(device::StartProcess((dir / "none.exe").string(), {}, (dir / "work").string(), error));
    EXPECT_NE(error.find("cannot start"), std::string::npos) << error;
    // This file exists but is not executable, so the error differs from that of a missing program.
    std::ofstream(dir / "plain.txt") << "not a program";
    EXPECT_FALSE(device::StartProcess((dir / "plain.txt").string(), {}, "", error));
    EXPECT_NE(error.find("Permission denied"), std::string::npos) << error;
    EXPECT_FALSE(device::StartProcess((dir / "record.sh").string(), {}, (dir / "nowhere").string(), error));
    EXPECT_NE(error.find("cannot enter"), std::string::npos) << error;
    EXPECT_FALSE(device::StartProcess("", {}, "", error));
    EXPECT_FALSE(device::CurrentFolder().empty());
}

}  // namespace
