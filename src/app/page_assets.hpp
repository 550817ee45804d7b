#pragma once
// The embedded page: the files of the built page, Brotli-compressed at build time and keyed
// by their exact request path. Defined by a file that the build generates.

#include <span>

#include "platform/shell_host.hpp"

namespace vorla {

std::span<const platform::PageAsset> embedded_page_assets();
// The program's icon as PNG files, largest first; empty where the system uses a resource.
std::span<const std::span<const std::uint8_t>> embedded_icon_pngs();

}  // namespace vorla
