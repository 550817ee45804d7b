#include "engine/state_json.hpp"

#include <cmath>

#include "config/config_json.hpp"
#include "config/json_writer.hpp"

namespace vorla {

namespace {

void write_run(json::Writer& out, const RunReport& run) {
  out.begin_object();
  out.key("status").string(run.status);
  out.key("dry").boolean(run.dry);
  out.key("durationMs").number(run.durationMs);
  out.key("maxLatenessMs").number(run.maxLatenessMs);
  out.key("samples").begin_array();
  for (const Sample& sample : run.samples) {
    out.begin_object();
    out.key("at").uint(sample.at);
    out.key("actual").number(sample.actual);
    out.key("key").string(sample.key);
    out.key("down").boolean(sample.down);
    out.end_object();
  }
  out.end_array();
  out.end_object();
}

nlohmann::json number_value(double value) {
  if (!std::isfinite(value)) return nullptr;
  return value;
}

}  // namespace

std::string state_to_json(const StatusSnapshot& snapshot) {
  json::Writer out(json::Style::Compact);
  out.begin_object();
  out.key("config");
  config_to_json(out, snapshot.config);
  out.key("armed");
  if (snapshot.armed) {
    mode_to_json(out, *snapshot.armed);
  } else {
    out.null();
  }
  out.key("running").boolean(snapshot.running);
  out.key("ready").boolean(snapshot.ready);
  out.key("error").string(snapshot.error);
  out.key("warning").string(snapshot.warning);
  out.key("lastRun");
  if (snapshot.lastRun) {
    write_run(out, *snapshot.lastRun);
  } else {
    out.null();
  }
  out.key("focused").boolean(snapshot.focused);
  out.end_object();
  return out.take();
}

nlohmann::json runs_to_json(const std::vector<std::optional<RunReport>>& runs) {
  nlohmann::json array = nlohmann::json::array();
  array.get_ref<nlohmann::json::array_t&>().reserve(runs.size());
  for (const std::optional<RunReport>& run : runs) {
    if (!run) {
      array.push_back(nullptr);
      continue;
    }
    nlohmann::json samples = nlohmann::json::array();
    for (const Sample& sample : run->samples) {
      samples.push_back({{"at", sample.at},
                         {"actual", number_value(sample.actual)},
                         {"key", sample.key},
                         {"down", sample.down}});
    }
    array.push_back({{"status", run->status},
                     {"dry", run->dry},
                     {"durationMs", number_value(run->durationMs)},
                     {"maxLatenessMs", number_value(run->maxLatenessMs)},
                     {"samples", std::move(samples)}});
  }
  return array;
}

bool all_complete(const std::vector<std::optional<RunReport>>& runs) {
  for (const std::optional<RunReport>& run : runs) {
    if (!run || run->status != "complete") return false;
  }
  return true;
}

}  // namespace vorla
