#pragma once
// What the end-to-end tests share: the launcher run as its own process,
// files, a private temporary folder and ordered text checks.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace e2e {

namespace fs = std::filesystem;

struct Outcome {
    int code = -1;    // the exit code; -1 when the process did not exit by itself
    int signal = 0;   // the signal that ended it, 0 for none
    std::string out;  // standard output and error
};

// Runs the launcher with `args` and collects what it prints.
inline Outcome RunLauncher(std::vector<std::string> args) {
    args.insert(args.begin(), DURU_LAUNCHER);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int pipefd[2];
    if (pipe2(pipefd, O_CLOEXEC) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(pipefd[1], 1);
        dup2(pipefd[1], 2);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(pipefd[1]);
    Outcome o;
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(pipefd[0], buffer, sizeof buffer);
        if (n <= 0) break;
        o.out.append(buffer, size_t(n));
    }
    close(pipefd[0]);
    int status = 0;
    if (pid > 0 && waitpid(pid, &status, 0) == pid) {
        if (WIFEXITED(status)) o.code = WEXITSTATUS(status);
        if (WIFSIGNALED(status)) o.signal = WTERMSIG(status);
    }
    return o;
}

inline std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteFile(const fs::path& p, const std::string& text, bool append = false) {
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | (append ? std::ios::app : std::ios::trunc));
    out << text;
}

// A random text of 2 x `bytes` hexadecimal digits (accounts, passwords).
inline std::string RandomHex(size_t bytes) {
    std::random_device rd;
    static const char* const kHex = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < bytes; ++i) {
        const unsigned b = rd() & 0xFF;
        s.push_back(kHex[b >> 4]);
        s.push_back(kHex[b & 15]);
    }
    return s;
}

inline void WritePrivate(const fs::path& p, const std::string& text) {
    WriteFile(p, text);
    fs::permissions(p, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace);
}

// The log files the application wrote under its root's cache folder (each
// run deletes the earlier ones, so after a run there is one).
inline std::vector<fs::path> LogFiles(const fs::path& root) {
    std::vector<fs::path> logs;
    if (fs::exists(root / "cache"))
        for (auto& e : fs::directory_iterator(root / "cache"))
            if (e.path().extension() == ".log") logs.push_back(e.path());
    return logs;
}

// The one log file of the last run.
inline std::string LogFile(const fs::path& root) {
    const auto logs = LogFiles(root);
    return logs.size() == 1 ? ReadFile(logs.front()) : "(" + std::to_string(logs.size()) + " log files)";
}

// Each part is found after the one before it.
inline ::testing::AssertionResult InOrder(const std::string& text, const std::vector<std::string>& parts) {
    size_t at = 0;
    for (const auto& p : parts) {
        const size_t found = text.find(p, at);
        if (found == std::string::npos)
            return ::testing::AssertionFailure()
                   << "\"" << p << "\" not found after offset " << at << " in:\n"
                   << text;
        at = found + p.size();
    }
    return ::testing::AssertionSuccess();
}

// A folder of its own under the temporary folder (mode 0700), removed with it.
class TempDir {
public:
    TempDir() {
        std::string tmpl = (fs::temp_directory_path() / "duru-e2e-XXXXXX").string();
        if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
        path_ = tmpl;
    }
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

}  // namespace e2e
