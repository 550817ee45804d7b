#include "config/config_json.hpp"

#include "platform/files.hpp"

namespace vorla {

void mode_to_json(json::Writer& out, Mode mode) {
  out.string(mode == Mode::Double ? "double" : "drag");
}

void config_to_json(json::Writer& out, const Config& config) {
  out.begin_object();
  out.key("version").uint(config.version);
  out.key("selectedMode");
  mode_to_json(out, config.selectedMode);
  out.key("toggleKey").string(config.toggleKey);

  const Drag& d = config.drag;
  out.key("drag").begin_object();
  out.key("triggerKey").string(d.triggerKey);
  out.key("dragKey").string(d.dragKey);
  out.key("scrollDir").string(d.scrollDir);
  out.key("delayMs").uint(d.delayMs);
  out.key("settleMs").uint(d.settleMs);
  out.end_object();

  const Double& e = config.doubleEdit;
  out.key("double").begin_object();
  out.key("triggerKey").string(e.triggerKey);
  out.key("editKey").string(e.editKey);
  out.key("selectKey").string(e.selectKey);
  out.key("confirmKey").string(e.confirmKey);
  out.key("confirmMode").string(e.confirmMode);
  out.key("keyHoldMs").uint(e.keyHoldMs);
  out.key("editDelayMs").uint(e.editDelayMs);
  out.key("selectHoldMs").uint(e.selectHoldMs);
  out.key("confirmDelayMs").uint(e.confirmDelayMs);
  out.key("betweenEditsMs").uint(e.betweenEditsMs);
  out.key("cooldownMs").uint(e.cooldownMs);
  out.key("maxLatenessMs").uint(e.maxLatenessMs);
  out.key("repeatWhileHeld").boolean(e.repeatWhileHeld);
  out.end_object();

  out.end_object();
}

std::string config_to_string(const Config& config, json::Style style) {
  json::Writer out(style);
  config_to_json(out, config);
  return out.take();
}

std::filesystem::path temporary_path_for(const std::filesystem::path& target) {
  std::filesystem::path tmp = target;
  tmp.replace_extension("json.tmp");
  return tmp;
}

Status write_json_file(const std::filesystem::path& target, const Config& config) {
  return write_json_text_file(target, config_to_string(config, json::Style::Pretty));
}

Status write_json_file(const std::filesystem::path& target, const nlohmann::json& document) {
  json::Writer out(json::Style::Pretty);
  out.value(document);
  return write_json_text_file(target, out.text());
}

Status write_json_text_file(const std::filesystem::path& target, std::string_view pretty_text) {
  if (const std::filesystem::path parent = target.parent_path(); !parent.empty()) {
    if (Status s = platform::create_folders(parent); !s) return s;
  }
  return platform::write_then_replace(temporary_path_for(target), target, pretty_text);
}

}  // namespace vorla
