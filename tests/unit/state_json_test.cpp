#include "engine/state_json.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "config/config_json.hpp"
#include "config/json_writer.hpp"

namespace vorla {
namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double INF = std::numeric_limits<double>::infinity();

StatusSnapshot idle_snapshot() {
  StatusSnapshot snapshot;
  snapshot.config = default_config();
  return snapshot;
}

std::string config_text() {
  return config_to_string(default_config());
}

TEST(StateJson, IdleStateWithoutRun) {
  EXPECT_EQ(state_to_json(idle_snapshot()),
            "{\"config\":" + config_text() +
                ",\"armed\":null,\"running\":false,\"ready\":false,\"error\":\"\","
                "\"warning\":\"\",\"lastRun\":null,\"focused\":false}");
}

TEST(StateJson, ArmedRunningWithTheLastRun) {
  StatusSnapshot snapshot = idle_snapshot();
  snapshot.armed = Mode::Double;
  snapshot.running = true;
  snapshot.ready = true;
  snapshot.error = "say \"no\"\\\nnow";
  snapshot.warning = "w\x01";
  snapshot.focused = true;
  snapshot.lastRun = RunReport{"late",
                               false,
                               250.0,
                               7.105427357601002e-15,
                               {{0, 0.0312, "f", true},
                                {10, 10.0, "f", false},
                                {45, NaN, "left", true},
                                {75, -0.0, "left", false}}};
  EXPECT_EQ(state_to_json(snapshot),
            "{\"config\":" + config_text() +
                ",\"armed\":\"double\",\"running\":true,\"ready\":true,"
                "\"error\":\"say \\\"no\\\"\\\\\\nnow\",\"warning\":\"w\\u0001\","
                "\"lastRun\":{\"status\":\"late\",\"dry\":false,\"durationMs\":250.0,"
                "\"maxLatenessMs\":7.105427357601002e-15,\"samples\":["
                "{\"at\":0,\"actual\":0.0312,\"key\":\"f\",\"down\":true},"
                "{\"at\":10,\"actual\":10.0,\"key\":\"f\",\"down\":false},"
                "{\"at\":45,\"actual\":null,\"key\":\"left\",\"down\":true},"
                "{\"at\":75,\"actual\":-0.0,\"key\":\"left\",\"down\":false}]},"
                "\"focused\":true}");
}

TEST(StateJson, CancelledBeforeTheFirstStepAndNonFiniteFigures) {
  StatusSnapshot snapshot = idle_snapshot();
  snapshot.armed = Mode::Drag;
  snapshot.lastRun = RunReport{"cancelled", true, INF, -INF, {}};
  const std::string text = state_to_json(snapshot);
  EXPECT_NE(text.find(",\"armed\":\"drag\","), std::string::npos);
  EXPECT_NE(text.find("\"lastRun\":{\"status\":\"cancelled\",\"dry\":true,\"durationMs\":null,"
                      "\"maxLatenessMs\":null,\"samples\":[]}"),
            std::string::npos);
}

TEST(RunsJson, KeysInAscendingOrderAndNullForAbsentRuns) {
  std::vector<std::optional<RunReport>> runs = {
      RunReport{"complete", true, 250.5, NaN, {{45, 45.25, "left", true}}},
      std::nullopt,
  };
  nlohmann::json value = runs_to_json(runs);
  json::Writer out(json::Style::Compact);
  out.value(value);
  EXPECT_EQ(out.take(),
            "[{\"dry\":true,\"durationMs\":250.5,\"maxLatenessMs\":null,\"samples\":["
            "{\"actual\":45.25,\"at\":45,\"down\":true,\"key\":\"left\"}],"
            "\"status\":\"complete\"},null]");
  EXPECT_TRUE(runs_to_json({}).is_array());
  EXPECT_TRUE(runs_to_json({}).empty());
}

TEST(AllComplete, EveryEntryPresentAndComplete) {
  const RunReport complete{"complete", true, 250.0, 0.1, {}};
  const RunReport late{"late", true, 250.0, 30.0, {}};
  const RunReport cancelled{"cancelled", true, 5.0, 0.0, {}};
  std::vector<std::optional<RunReport>> twelve(12, complete);
  EXPECT_TRUE(all_complete(twelve));
  EXPECT_TRUE(all_complete({}));
  for (std::optional<RunReport> odd :
       {std::optional<RunReport>(), std::optional(late), std::optional(cancelled)}) {
    auto runs = twelve;
    runs[7] = odd;
    EXPECT_FALSE(all_complete(runs));
  }
  EXPECT_FALSE(all_complete({RunReport{"Complete", true, 0.0, 0.0, {}}}));
}

}  // namespace
}  // namespace vorla
