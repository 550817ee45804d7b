#pragma once
// The JSON forms of the engine state and of the run reports.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "engine/engine.hpp"

namespace vorla {

// The state JSON sent to the page: compact, the eight members in the snapshot's order, the
// last run with its members in the report's order.
std::string state_to_json(const StatusSnapshot& snapshot);

// The self-test's runs: one element per entry, null for an absent one. The value type keeps
// object members in ascending key order.
nlohmann::json runs_to_json(const std::vector<std::optional<RunReport>>& runs);

// True when every entry is present and "complete" (also for an empty list).
bool all_complete(const std::vector<std::optional<RunReport>>& runs);

}  // namespace vorla
