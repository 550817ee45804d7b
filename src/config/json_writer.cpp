#include "config/json_writer.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <system_error>

namespace vorla::json {

std::string format_number(double value) {
  if (!std::isfinite(value)) return "null";

  // Shortest round-trip digits and the exponent of the first one, e.g. "1.25e+02".
  std::array<char, 64> buf{};
  const auto res =
      std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::scientific);
  std::string_view sci(buf.data(), static_cast<std::size_t>(res.ptr - buf.data()));

  std::string out;
  if (!sci.empty() && sci.front() == '-') {
    out.push_back('-');
    sci.remove_prefix(1);
  }
  const std::size_t e_pos = sci.find('e');
  std::string digits;
  for (char ch : sci.substr(0, e_pos)) {
    if (ch != '.') digits.push_back(ch);
  }
  int exponent = 0;
  if (e_pos != std::string_view::npos) {
    std::string_view exp_text = sci.substr(e_pos + 1);
    if (!exp_text.empty() && exp_text.front() == '+') exp_text.remove_prefix(1);
    std::from_chars(exp_text.data(), exp_text.data() + exp_text.size(), exponent);
  }
  if (digits == "0") exponent = 0;

  if (exponent >= -5 && exponent <= 15) {
    if (exponent < 0) {
      out += "0.";
      out.append(static_cast<std::size_t>(-exponent - 1), '0');
      out += digits;
    } else {
      const auto int_len = static_cast<std::size_t>(exponent) + 1;
      if (digits.size() <= int_len) {
        out += digits;
        out.append(int_len - digits.size(), '0');
        out += ".0";
      } else {
        out.append(digits, 0, int_len);
        out.push_back('.');
        out.append(digits, int_len);
      }
    }
    return out;
  }

  out.push_back(digits[0]);
  if (digits.size() > 1) {
    out.push_back('.');
    out.append(digits, 1);
  }
  out.push_back('e');
  out.push_back(exponent < 0 ? '-' : '+');
  out += std::to_string(std::abs(exponent));
  return out;
}

void append_string(std::string& out, std::string_view text) {
  static constexpr char HEX[] = "0123456789abcdef";
  out.push_back('"');
  for (char ch : text) {
    const auto byte = static_cast<unsigned char>(ch);
    switch (ch) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        if (byte < 0x20) {
          out += "\\u00";
          out.push_back(HEX[byte >> 4]);
          out.push_back(HEX[byte & 0xF]);
        } else {
          out.push_back(ch);
        }
    }
  }
  out.push_back('"');
}

Writer::Writer(Style style) : style_(style) {}

void Writer::newline_indent(std::size_t depth) {
  out_.push_back('\n');
  out_.append(depth * 2, ' ');
}

void Writer::before_item() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (levels_.empty()) return;
  Level& level = levels_.back();
  if (level.count++ > 0) out_.push_back(',');
  if (style_ == Style::Pretty) newline_indent(levels_.size());
}

void Writer::open(char bracket, bool object) {
  before_item();
  out_.push_back(bracket);
  levels_.push_back(Level{object, 0});
}

void Writer::close(char bracket) {
  if (levels_.empty()) return;
  const bool had_items = levels_.back().count > 0;
  levels_.pop_back();
  if (had_items && style_ == Style::Pretty) newline_indent(levels_.size());
  out_.push_back(bracket);
}

Writer& Writer::begin_object() {
  open('{', true);
  return *this;
}

Writer& Writer::end_object() {
  close('}');
  return *this;
}

Writer& Writer::begin_array() {
  open('[', false);
  return *this;
}

Writer& Writer::end_array() {
  close(']');
  return *this;
}

Writer& Writer::key(std::string_view name) {
  before_item();
  append_string(out_, name);
  out_ += style_ == Style::Pretty ? ": " : ":";
  after_key_ = true;
  return *this;
}

Writer& Writer::string(std::string_view text) {
  before_item();
  append_string(out_, text);
  return *this;
}

Writer& Writer::uint(std::uint64_t value) {
  before_item();
  out_ += std::to_string(value);
  return *this;
}

Writer& Writer::integer(std::int64_t value) {
  before_item();
  out_ += std::to_string(value);
  return *this;
}

Writer& Writer::number(double value) {
  before_item();
  out_ += format_number(value);
  return *this;
}

Writer& Writer::boolean(bool value) {
  before_item();
  out_ += value ? "true" : "false";
  return *this;
}

Writer& Writer::null() {
  before_item();
  out_ += "null";
  return *this;
}

Writer& Writer::value(const nlohmann::json& root) {
  using nlohmann::json;
  // An explicit stack instead of recursion, so a deeply nested value cannot exhaust the
  // call stack.
  struct Frame {
    const json* node;
    json::const_iterator next;
  };
  std::vector<Frame> stack;

  auto emit = [&](const json& v) {
    switch (v.type()) {
      case json::value_t::object:
        begin_object();
        stack.push_back(Frame{&v, v.cbegin()});
        break;
      case json::value_t::array:
        begin_array();
        stack.push_back(Frame{&v, v.cbegin()});
        break;
      case json::value_t::string:
        string(v.get_ref<const std::string&>());
        break;
      case json::value_t::boolean:
        boolean(v.get<bool>());
        break;
      case json::value_t::number_integer:
        integer(v.get<std::int64_t>());
        break;
      case json::value_t::number_unsigned:
        uint(v.get<std::uint64_t>());
        break;
      case json::value_t::number_float:
        number(v.get<double>());
        break;
      case json::value_t::binary: {
        const auto& bin = v.get_binary();
        begin_object().key("bytes").begin_array();
        for (std::uint8_t byte : bin) uint(byte);
        end_array().key("subtype");
        if (bin.has_subtype()) {
          uint(bin.subtype());
        } else {
          null();
        }
        end_object();
        break;
      }
      case json::value_t::null:
      case json::value_t::discarded:
        null();
        break;
    }
  };

  emit(root);
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.next == top.node->cend()) {
      if (top.node->is_object()) {
        end_object();
      } else {
        end_array();
      }
      stack.pop_back();
      continue;
    }
    const json::const_iterator it = top.next++;
    if (top.node->is_object()) key(it.key());
    emit(*it);  // may grow the stack: `top` is not used after this
  }
  return *this;
}

std::string Writer::take() {
  std::string result = std::move(out_);
  out_.clear();
  levels_.clear();
  after_key_ = false;
  return result;
}

}  // namespace vorla::json
