#pragma once
// The one way the program produces input: a press or release of an output by name, or one
// raw record (the drag macro's wheel notch), handed to the system one record at a time.

#include <string_view>

#include "config/result.hpp"
#include "platform/platform.hpp"

namespace vorla {

inline constexpr const char* UNSUPPORTED_OUTPUT_KEY = "Unsupported output key.";

// Hands one record to the system; the error is the system's refusal as a sentence.
Status send_one_input(platform::Platform& platform, const platform::SyntheticInput& input);

// Presses (down) or releases an output: "left", "right", "middle" as mouse buttons, any other
// name by the scan code of its key-table row. A dry call sends nothing and always succeeds.
Status send_output(platform::Platform& platform, bool dry, std::string_view name, bool down);

// The run's press-or-release operation over the run's own dry flag.
class OutputSink {
 public:
  OutputSink(platform::Platform& platform, bool dry) : platform_(platform), dry_(dry) {}
  Status send_output(std::string_view name, bool down) const {
    return vorla::send_output(platform_, dry_, name, down);
  }

 private:
  platform::Platform& platform_;
  bool dry_;
};

// One wheel notch away from the user (up) or towards the user.
platform::SyntheticInput wheel_notch(bool up);

}  // namespace vorla
