#include "file_write.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <variant>

#include "asset_table.hpp"
#include "json.hpp"

namespace veltrim::platform {

std::optional<std::string> normalize_absolute(std::string_view path) {
    if (path.empty() || path.find('\0') != std::string_view::npos) return std::nullopt;
    std::filesystem::path p{std::string(path)};
    if (!p.is_absolute()) return std::nullopt;
    std::string normal = p.lexically_normal().string();
    while (normal.size() > 1 && normal.back() == '/') normal.pop_back();
    return normal;
}

void GrantedPaths::grant(std::string_view path) {
    if (auto normal = normalize_absolute(path)) paths_.insert(*normal);
}

bool GrantedPaths::allows(std::string_view path) const {
    auto normal = normalize_absolute(path);
    return normal && paths_.count(*normal) > 0;
}

Result<FileWrite> prepare_write(const GrantedPaths& granted, const Invocation& call, bool has_body) {
    auto invalid = [](const char* what) { return make_error(ErrorKind::Invalid, what); };
    auto header = call.headers.find("path");
    if (header == call.headers.end()) return invalid("missing path header");
    auto path = percent_decode(header->second);
    if (!path) return invalid("invalid path header");
    if (auto options = call.headers.find("options"); options != call.headers.end() && !json::parse(options->second))
        return invalid("invalid options header");
    if (!has_body) return invalid("missing file contents");
    if (!granted.allows(*path)) return make_error(ErrorKind::Refused, "forbidden path: " + *path);
    return FileWrite{*normalize_absolute(*path), *path};
}

namespace {

// The file a path names once its symbolic links are followed (a link to a file not made yet
// names that file), as opening the path would find it; the errno when it cannot be followed.
std::variant<std::string, int> follow_links(std::string path) {
    for (int hops = 0;; ++hops) {
        struct stat st{};
        if (lstat(path.c_str(), &st) != 0) {
            if (errno == ENOENT) return path;  // made by the write
            return errno;
        }
        if (!S_ISLNK(st.st_mode)) return path;
        if (hops == 40) return ELOOP;
        std::string link(static_cast<size_t>(st.st_size > 0 ? st.st_size : PATH_MAX), '\0');
        const ssize_t n = readlink(path.c_str(), link.data(), link.size());
        if (n < 0) return errno;
        link.resize(static_cast<size_t>(n));
        const std::filesystem::path next(link);
        path = next.is_absolute() ? link : (std::filesystem::path(path).parent_path() / next).string();
    }
}

// Writes every byte; the errno on failure.
int write_all(int fd, std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        bytes = bytes.subspan(static_cast<size_t>(n));
    }
    return 0;
}

// A name for the new text beside the file it replaces: hidden, and short enough for any folder.
std::string temporary_name(const std::filesystem::path& file, unsigned serial) {
    std::string base = file.filename().string();
    size_t keep = std::min<size_t>(base.size(), 200);
    while (keep > 0 && keep < base.size() && (static_cast<unsigned char>(base[keep]) & 0xC0) == 0x80) --keep;
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, ".%08x.tmp", serial);
    std::string name(1, '.');
    name.append(base, 0, keep);
    name.append(suffix);
    return (file.parent_path() / name).string();
}

// Writes the bytes over the file itself (created or truncated): what is left when no new file
// may be made beside it. The errno and the step that failed, or 0.
std::pair<int, const char*> write_in_place(const std::string& file, std::span<const std::uint8_t> bytes, int flags) {
    const int fd = open(file.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | flags, 0666);
    if (fd < 0) return {errno, "open"};
    int error = write_all(fd, bytes);
    if (close(fd) != 0 && !error) error = errno;
    return {error, "write"};
}

// The folder refuses a new file, or the replacing of one, for want of permission (or is mounted
// read-only), though the file itself may still be writable.
bool folder_refuses_new_files(int error) { return error == EACCES || error == EPERM || error == EROFS; }

}  // namespace

Result<void> write_file(const FileWrite& target, std::span<const std::uint8_t> bytes) {
    auto failed = [&](const char* what, int error) {
        return make_error(ErrorKind::Io, std::string("failed to ") + what + " " + target.shown + ": " + std::strerror(error));
    };
    auto in_place = [&](const std::string& file, int flags) -> Result<void> {
        auto [error, step] = write_in_place(file, bytes, flags);
        if (error) return failed(step, error);
        return {};
    };
    auto followed = follow_links(target.path);
    if (auto* error = std::get_if<int>(&followed)) return failed("open", *error);
    const std::string file = std::get<std::string>(followed);

    struct stat st{};
    const bool exists = stat(file.c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode)) return failed("open", EISDIR);
    // A pipe or a device holds no earlier text to keep: written as it is.
    if (exists && !S_ISREG(st.st_mode)) return in_place(file, 0);

    // The new text goes into a file of its own beside the old one and replaces it only when it
    // is complete, so that a failure or a crash half-way leaves the previous file as it was.
    std::random_device random;
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = temporary_name(file, random());
        fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);  // the umask applies, as for a new file
        if (fd < 0 && errno != EEXIST) {
            // A folder the user may not add to can still hold a file the user may write: that
            // file is written over, as any program that saves in place does.
            if (folder_refuses_new_files(errno)) return in_place(file, O_CREAT);
            return failed("open", errno);
        }
    }
    if (fd < 0) return failed("open", EEXIST);
    int error = 0;
    if (exists) {
        // The replaced file's owner (where allowed) and permission bits stay.
        if (fchown(fd, st.st_uid, st.st_gid) != 0 && fchown(fd, static_cast<uid_t>(-1), st.st_gid) != 0) {
            // Not allowed to give it away: it stays the writer's, as a file the writer makes does.
        }
        if (fchmod(fd, st.st_mode & 07777) != 0) error = errno;
    }
    if (!error) error = write_all(fd, bytes);
    if (!error && fsync(fd) != 0) error = errno;
    if (close(fd) != 0 && !error) error = errno;
    if (!error && rename(temporary.c_str(), file.c_str()) != 0) {
        error = errno;
        // A folder that lets everyone add files but only a file's owner replace it (the sticky
        // bit, as on /tmp): the file itself may still be the user's to write.
        if (folder_refuses_new_files(error)) {
            unlink(temporary.c_str());
            return in_place(file, O_CREAT);
        }
    }
    if (error) {
        unlink(temporary.c_str());
        return failed("write", error);
    }
    // The rename itself reaches the disk with the folder.
    const std::string folder = std::filesystem::path(file).parent_path().string();
    if (int dir = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        if (fsync(dir) != 0) {
            // The file is in place; only its survival of a power cut is less certain.
        }
        close(dir);
    }
    return {};
}

}  // namespace veltrim::platform
