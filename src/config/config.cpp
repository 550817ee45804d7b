#include "config/config.hpp"

namespace vorla {

Drag default_drag() { return Drag{"f", "left", "down", 4, 15}; }

Double default_double() {
  return Double{"v", "f", "left", "f", "release", 10, 35, 30, 15, 70, 150, 25, false};
}

Config default_config() {
  return Config{2, Mode::Drag, "insert", default_drag(), default_double()};
}

Config clone_config(const Config& config) { return config; }

}  // namespace vorla
