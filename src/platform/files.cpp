#include "platform/files.hpp"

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

}  // namespace vorla::platform
