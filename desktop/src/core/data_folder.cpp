#include "data_folder.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>

namespace veltrim {

namespace {

Error failure(const std::filesystem::path& folder, const std::string& reason) {
    return make_error(ErrorKind::Io, "cannot use the data folder " + folder.string() + ": " + reason);
}

// Makes the folder and its missing parents; the errno of the first step that fails, or 0.
int make_folders(const std::filesystem::path& folder) {
    struct stat st{};
    if (stat(folder.c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
    if (errno != ENOENT) return errno;
    const std::filesystem::path parent = folder.parent_path();
    if (!parent.empty() && parent != folder)
        if (int e = make_folders(parent)) return e;
    if (mkdir(folder.c_str(), 0700) == 0) return 0;
    const int e = errno;
    // Made meanwhile by another start: usable when it is a folder.
    if (e == EEXIST && stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return 0;
    return e;
}

}  // namespace

Result<void> prepare_data_folder(const std::filesystem::path& folder) {
    if (folder.empty()) return failure(folder, "no folder given");
    if (int e = make_folders(folder)) return failure(folder, std::strerror(e));

    // Permission bits say nothing for a privileged user or a read-only mount: write for real.
    std::random_device random;
    const std::string probe = (folder / (".veltrim-probe-" + std::to_string(random()))).string();
    // A full disk is no unusable folder: what is stored there can still be shown, and the shell
    // refuses the page's changes until there is room again.
    const auto full = [](int e) { return e == ENOSPC || e == EDQUOT; };
    const int fd = open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return full(errno) ? Result<void>{} : failure(folder, std::strerror(errno));
    const char byte = 0;
    int error = write(fd, &byte, 1) == 1 ? 0 : errno;
    if (close(fd) != 0 && !error) error = errno;
    unlink(probe.c_str());
    if (error && !full(error)) return failure(folder, std::strerror(error));
    return {};
}

}  // namespace veltrim
