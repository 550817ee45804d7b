#include "app/prefs.hpp"

#include <array>
#include <cstddef>
#include <nlohmann/json.hpp>

#include "app/utf8.hpp"
#include "config/config_json.hpp"
#include "platform/files.hpp"

namespace vorla {
namespace {

constexpr std::array<const char*, 4> PREF_KEYS = {"minimizeToTray", "startMinimized",
                                                  "launchOnStartup", "releaseUiInTray"};

bool& flag_at(Prefs& prefs, std::size_t index) {
  switch (index) {
    case 0:
      return prefs.minimizeToTray;
    case 1:
      return prefs.startMinimized;
    case 2:
      return prefs.launchOnStartup;
    default:
      return prefs.releaseUiInTray;
  }
}

// Walks the document as events and keeps only what the strict rules allow. Returning false
// from any event ends the parse as a failure.
class PrefsReader : public nlohmann::json_sax<nlohmann::json> {
 public:
  Prefs prefs;

  bool null() override { return scalar(false, false); }
  bool boolean(bool value) override { return scalar(true, value); }
  bool number_integer(number_integer_t) override { return scalar(false, false); }
  bool number_unsigned(number_unsigned_t) override { return scalar(false, false); }
  bool number_float(number_float_t, const string_t&) override { return scalar(false, false); }
  bool string(string_t&) override { return scalar(false, false); }
  bool binary(binary_t&) override { return false; }

  bool start_object(std::size_t) override { return open(true); }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(false); }
  bool end_array() override { return close(); }

  bool key(string_t& name) override {
    if (depth_ != 1) return true;  // keys of skipped values
    current_ = -1;
    for (std::size_t i = 0; i < PREF_KEYS.size(); ++i) {
      if (name == PREF_KEYS[i]) {
        if (seen_[i]) return false;  // a known key given twice
        seen_[i] = true;
        current_ = static_cast<int>(i);
      }
    }
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

 private:
  // A value that is not a container, at the current depth.
  bool scalar(bool is_bool, bool value) {
    if (depth_ == 0) return false;  // the document itself must be an object or an array
    if (depth_ > 1) return true;    // inside a skipped value
    if (in_array_) {
      if (!is_bool || next_index_ >= PREF_KEYS.size()) return false;
      flag_at(prefs, next_index_++) = value;
      return true;
    }
    if (current_ < 0) return true;  // the value of an unknown key
    if (!is_bool) return false;
    flag_at(prefs, static_cast<std::size_t>(current_)) = value;
    return true;
  }

  bool open(bool object) {
    if (depth_ == 0) {
      in_array_ = !object;
    } else if (depth_ == 1 && (in_array_ || current_ >= 0)) {
      return false;  // a container where a flag belongs
    }
    ++depth_;
    return true;
  }

  bool close() {
    --depth_;
    return true;
  }

  std::size_t depth_ = 0;
  bool in_array_ = false;
  std::size_t next_index_ = 0;
  int current_ = -1;
  std::array<bool, 4> seen_{};
};

void append_flags(std::string& out, const Prefs& prefs, bool pretty) {
  Prefs copy = prefs;
  out += pretty ? "{\n" : "{";
  for (std::size_t i = 0; i < PREF_KEYS.size(); ++i) {
    if (pretty) out += "  ";
    out += '"';
    out += PREF_KEYS[i];
    out += pretty ? "\": " : "\":";
    out += flag_at(copy, i) ? "true" : "false";
    if (i + 1 < PREF_KEYS.size()) out += ',';
    if (pretty) out += '\n';
  }
  out += '}';
}

}  // namespace

Prefs parse_prefs(std::string_view text) {
  // The JSON reader would quietly skip a byte-order mark and does not look at bytes outside
  // strings for UTF-8 well-formedness; both make the file unusable here.
  if (!is_valid_utf8(text)) return Prefs{};
  if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") return Prefs{};
  PrefsReader reader;
  // Strict: only white space may follow the value.
  const bool ok = nlohmann::json::sax_parse(text.begin(), text.end(), &reader,
                                            nlohmann::json::input_format_t::json, true);
  return ok ? reader.prefs : Prefs{};
}

Prefs read_prefs(const std::filesystem::path& data_dir) {
  auto text = platform::read_whole_file(data_dir / PREFS_FILE_NAME);
  if (!text) return Prefs{};
  return parse_prefs(*text);
}

std::string prefs_to_compact_json(const Prefs& prefs) {
  std::string out;
  append_flags(out, prefs, false);
  return out;
}

std::string prefs_to_pretty_json(const Prefs& prefs) {
  std::string out;
  append_flags(out, prefs, true);
  return out;
}

Status write_prefs(const std::filesystem::path& data_dir, const Prefs& prefs) {
  return write_json_text_file(data_dir / PREFS_FILE_NAME, prefs_to_pretty_json(prefs));
}

}  // namespace vorla
