#include "platform/files.hpp"

#include <system_error>

#include "platform/file_primitives.hpp"

namespace vorla::platform {

std::string system_error_text(int code) {
  std::string text = detail::system_message(code);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text + " (os error " + std::to_string(code) + ")";
}

Status create_folders(const std::filesystem::path& folder) {
  if (folder.empty() || detail::is_folder(folder)) return {};
  const std::filesystem::path parent = folder.parent_path();
  if (!parent.empty() && parent != folder) {
    if (Status s = create_folders(parent); !s) return s;
  }
  const int code = detail::make_folder(folder);
  if (code == 0) return {};
  // Made meanwhile by someone else.
  if (detail::means_already_exists(code) && detail::is_folder(folder)) return {};
  return error(system_error_text(code));
}

Status write_then_replace(const std::filesystem::path& temporary,
                          const std::filesystem::path& target, std::string_view bytes) {
  // A failed write removes the temporary file itself, once it had opened it.
  if (Status written = detail::write_file_flushed(temporary, bytes); !written) return written;
  Status moved = detail::replace_file(temporary, target);
  if (!moved) {
    // The temporary file beside a target that cannot be replaced (a folder, say) would
    // otherwise stay there for good.
    std::error_code ignored;
    std::filesystem::remove(temporary, ignored);
  }
  return moved;
}

}  // namespace vorla::platform
