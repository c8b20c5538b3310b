// Small file helpers shared by the unit tests that work in a folder of their own.
#pragma once

#include <grp.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <string>

namespace veltrim::test_files {

/** The whole content of a file ("" when it cannot be opened). */
inline std::string slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

/** The names of a folder's entries. */
inline std::set<std::string> names_in(const std::filesystem::path& dir) {
    std::set<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(dir)) out.insert(e.path().filename().string());
    return out;
}

/** A new empty folder under the system's temporary folder; empty path when none could be made. */
inline std::filesystem::path make_temp_folder(const std::string& prefix) {
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    if (mkdtemp(pattern.data()) == nullptr) return {};
    return pattern;
}

// Runs the body in a child process; with `other_user`, as another user (nobody) when the test runs
// as root, whom permission bits do not stop. `arrange` runs first, still as the test's user, and
// returns false when the case cannot be set up here. The body's answer, or none when it could not
// run.
inline std::optional<std::string> in_child(bool other_user, const std::function<bool()>& arrange,
                                    const std::function<std::string()>& body) {
    int out[2];
    if (pipe(out) != 0) return std::nullopt;
    pid_t pid = fork();
    if (pid == 0) {
        close(out[0]);
        if (!arrange()) _exit(2);
        if (other_user && geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)) _exit(2);
        const std::string text = body();
        if (write(out[1], text.data(), text.size()) < 0) _exit(3);
        _exit(0);
    }
    close(out[1]);
    std::string text;
    char buf[512];
    for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return text;
}

}  // namespace veltrim::test_files
