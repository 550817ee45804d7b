#pragma once
// The one JSON writer of the program: members in the order they are written (not sorted),
// the program's own number form, and a compact and a pretty layout.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace vorla::json {

// Shortest text that reads back as the same double. Positional, always with a decimal point
// (".0" when integral, "-0.0" for negative zero), when the decimal exponent of the first
// significant digit is -5..15; otherwise d[.ddd]e(+|-)N. Non-finite values give "null".
std::string format_number(double value);

// Compact: no white space outside texts. Pretty: one member or element per line, two spaces
// of indent per level, "key": value, empty containers as {} and [], no final line feed.
enum class Style { Compact, Pretty };

class Writer {
 public:
  explicit Writer(Style style = Style::Compact);

  Writer& begin_object();
  Writer& end_object();
  Writer& begin_array();
  Writer& end_array();
  // The next member's key; the member's value follows with one of the value calls.
  Writer& key(std::string_view name);

  Writer& string(std::string_view text);
  Writer& uint(std::uint64_t value);
  Writer& integer(std::int64_t value);
  Writer& number(double value);
  Writer& boolean(bool value);
  Writer& null();
  // Any JSON value; objects in their own (ascending key) order.
  Writer& value(const nlohmann::json& v);

  const std::string& text() const { return out_; }
  std::string take();

 private:
  struct Level {
    bool object;
    std::size_t count;
  };

  // Separator and line layout before a value or a key.
  void before_item();
  void open(char bracket, bool object);
  void close(char bracket);
  void newline_indent(std::size_t depth);

  Style style_;
  std::string out_;
  std::vector<Level> levels_;
  bool after_key_ = false;
};

// Appends `text` as a JSON string: \" \\ \b \t \n \f \r, other control characters as
// \u00xx, everything else (the solidus and non-ASCII bytes included) unchanged.
void append_string(std::string& out, std::string_view text);

}  // namespace vorla::json
