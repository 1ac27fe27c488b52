/*
 * Starts a program detached from the caller through two forks and reports whether the start
 * succeeded. The middle process exits at once and is reaped here, while the grandchild changes
 * folder and runs the program. A pipe carries the failure back: five bytes, a stage letter and an
 * errno, or nothing when exec succeeded.
 */
#include "device/Process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace device {

bool StartProcess(const std::string& program, const std::vector<std::string>& arguments,
                  const std::string& workingFolder, std::string& error) {
    // A NUL inside the path would cut it short in execv and could name a different file.
    if (program.empty() || program.find('\0') != std::string::npos) {
        error = "no program to start";
        return false;
    }
    // Built before the fork, because the child of a threaded process should not allocate memory.
    // The pointers in argv refer to these strings, so argv_text must not change afterwards.
    std::vector<std::string> argv_text;
    argv_text.reserve(arguments.size() + 1);
    argv_text.push_back(program);
    for (const std::string& a : arguments) argv_text.push_back(a);
    std::vector<char*> argv;
    for (std::string& a : argv_text) argv.push_back(a.data());
    argv.push_back(nullptr);
    // A close-on-exec pipe tells the parent why exec failed; it closes
    // without a word when the program runs.
    int pipefd[2];
    if (pipe2(pipefd, O_CLOEXEC) != 0) {
        error = std::string("pipe: ") + std::strerror(errno);
        return false;
    }
    const pid_t pid = fork();
    if (pid < 0) {
        error = std::string("fork: ") + std::strerror(errno);
        close(pipefd[0]);
        close(pipefd[1]);
        return false;
    }
    if (pid == 0) {
        // A grandchild runs the program, so nobody has to wait for it.
        const pid_t inner = fork();
        // The middle process passes on by its exit status whether the second fork worked. _exit
        // skips exit handlers and buffered output copied from the parent.
        if (inner != 0) _exit(inner < 0 ? 1 : 0);
        // A new session, so the program is not tied to the caller's terminal.
        setsid();
        char stage = 'c';
        int code = 0;
        if (!workingFolder.empty() && chdir(workingFolder.c_str()) != 0) {
            code = errno;
        } else {
            stage = 'e';
            // A relative program path is resolved after the chdir, so against workingFolder.
            // Returns only on failure.
            execv(program.c_str(), argv.data());
            code = errno;
        }
        (void)!write(pipefd[1], &stage, 1);
        (void)!write(pipefd[1], &code, sizeof code);
        _exit(127);
    }
    // Must come before the read: while the parent holds a write end, the read would never see the
    // end of the pipe.
    close(pipefd[1]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    char stage = 0;
    int code = 0;
    // Blocks until the grandchild has either run the program (0 bytes) or written its failure.
    const ssize_t n = read(pipefd[0], &stage, 1);
    const ssize_t m = n == 1 ? read(pipefd[0], &code, sizeof code) : 0;
    close(pipefd[0]);
    if (n == 1 && m == ssize_t(sizeof code)) {
        error = (stage == 'c' ? "cannot enter " + workingFolder : "cannot start " + program) + ": " +
                std::strerror(code);
        return false;
    }
    // Reached without a report on the pipe, so this catches a failed second fork, where nobody was
    // left to write one.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        error = "cannot start " + program + ": the process could not be made";
        return false;
    }
    return true;
}

std::string CurrentFolder() {
    std::error_code ec;
    const std::filesystem::path p = std::filesystem::current_path(ec);
    return ec ? std::string() : p.string();
}

}  // namespace device
