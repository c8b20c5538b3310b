// The text-file write without any toolkit: the paths the user granted in the save dialog, the
// checks of a write command and the write itself.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>

#include "bridge_message.hpp"

namespace veltrim::platform {

// The absolute, lexically normalised form of a path; none for a relative or empty path.
std::optional<std::string> normalize_absolute(std::string_view path);

// Paths the user chose in the save dialog during this run.
class GrantedPaths {
public:
    void grant(std::string_view path);
    bool allows(std::string_view path) const;

private:
    std::set<std::string> paths_;
};

// A checked file write: the normalised path to open and the path as the page gave it.
struct FileWrite {
    std::string path;
    std::string shown;
};

// Checks the write's headers (`path` percent-encoded, `options` JSON or absent), that it has a
// body, and the grant: Invalid for a header or a missing body, Refused ("forbidden path: " +
// path) when the path was never granted.
Result<FileWrite> prepare_write(const GrantedPaths& granted, const Invocation& call, bool has_body);

// Makes the file hold exactly the bytes, creating it when it is missing. The bytes go to a new
// file beside it that replaces it only once complete, so the previous file stays whole when the
// write fails or the program ends half-way; the replaced file's mode stays, a symbolic link is
// followed to the file it names, and nothing is left behind on failure. Where the folder lets
// no new file be made (no permission, or mounted read-only) the file itself is created or
// truncated and written, as far as it may be. Io on failure, with the error text. Touches
// nothing but the file and its temporary, so it may run on any thread.
Result<void> write_file(const FileWrite& target, std::span<const std::uint8_t> bytes);

}  // namespace veltrim::platform
