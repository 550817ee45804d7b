// Text that reaches the shell from outside: the preferences file, a settings file, and the
// nesting guard in front of the page's command arguments.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "app/json_depth.hpp"
#include "app/prefs.hpp"
#include "app/settings_files.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)vorla::parse_prefs(text);
  (void)vorla::json_depth_within(text);
  (void)vorla::settings_from_text(text);
  return 0;
}
