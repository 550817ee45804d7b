#pragma once
// The few file-system calls the portable code needs, with the system's own error texts.
// Portable: no system header is included here.

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "config/result.hpp"

namespace vorla::platform {

// The system's message for an error code, trailing line breaks removed, then
// " (os error N)". The code is errno on Linux and a GetLastError() value on Windows.
std::string system_error_text(int code);

// Creates the folder and every missing folder above it; an existing folder is no failure.
Status create_folders(const std::filesystem::path& folder);

// Writes `bytes` to the file `temporary` (created, or truncated when it exists), flushes
// them to the disk and moves the file over `target` in one step, so that `target` holds its
// former content until the move and all of `bytes` after it. On Linux a link at `temporary`
// is never written through: it fails with the system's reason. Every failure gives the system's
// error text and removes the temporary file again, once it was opened; a temporary path that could
// not be opened (a folder or a link, say) is left as it was.
Status write_then_replace(const std::filesystem::path& temporary,
                          const std::filesystem::path& target, std::string_view bytes);

}  // namespace vorla::platform

namespace vorla::platform {

// The most read_whole_file reads. The program's own files are a few hundred bytes and the
// page refuses settings imports over 200,000 bytes, so no real file comes near it; it
// keeps a huge file or an endless device from costing seconds and hundreds of megabytes.
inline constexpr std::size_t MAX_READ_BYTES = std::size_t{1} << 20;
inline constexpr const char* NOT_A_REGULAR_FILE =
    "the path is a pipe, device or socket, not a regular file";
inline constexpr const char* FILE_TOO_LARGE = "the file is larger than 1 MiB";
inline constexpr const char* REPLACED_BEFORE_MOVE =
    "another program put something in place of the new file before it was moved into place";

// The whole of a regular file (a link to one counts), or why not: the system's error text
// (a folder, for one, cannot be read), NOT_A_REGULAR_FILE or FILE_TOO_LARGE. Never blocks
// on a pipe and never opens a device.
Result<std::string> read_whole_file(const std::filesystem::path& path);

#ifndef _WIN32
// Why the file the user chose is not to be opened or replaced: NOT_A_REGULAR_FILE for a
// pipe, socket or device, named directly or through links, the system's own text for a
// folder. Nothing for a regular file, or for a path that names nothing (yet).
Status refuse_unless_regular(const std::filesystem::path& path);

// Saves `bytes` as the file the user chose, created or replaced whole. A chosen link (or a
// chain of them) is followed to the file it finally names, and that file is replaced, so
// the link stays a link (and the replaced file belongs to the user who saved it; a hard link
// to the old file keeps the old content). The bytes go into a new file of a unique name in
// the same folder, made readable by its maker only, written, given its final mode and
// flushed through the descriptor that made it, then moved over the target: a failure leaves
// the old file byte for byte and no temporary file behind; a replaced file's permission bits
// are kept. A target that exists and is not a regular file is never opened nor replaced:
// NOT_A_REGULAR_FILE, or the system's own text for a folder. Something put at the new
// file's name before the move gives REPLACED_BEFORE_MOVE. Other failures give the system's
// error text.
Status save_file(const std::filesystem::path& chosen, std::string_view bytes);
#endif

}  // namespace vorla::platform
