#include "platform/linux/x_connections.hpp"

namespace vorla::platform::x11 {

std::mutex& connection_lock() {
  static std::mutex lock;
  return lock;
}

}  // namespace vorla::platform::x11
