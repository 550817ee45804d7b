#pragma once
// The process's command line. Portable: no system header is included here.

#include <string>
#include <vector>

namespace vorla::platform {

// The command-line arguments as UTF-8 text, the program path first. Linux takes them from
// `main`; Windows reads the process's own wide command line and ignores both parameters.
std::vector<std::string> process_arguments(int argc, char** argv);

}  // namespace vorla::platform
