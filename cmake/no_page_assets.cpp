// The Windows build hosts no page and takes its icon from the executable's resources.
#include "app/page_assets.hpp"

std::span<const vorla::platform::PageAsset> vorla::embedded_page_assets() { return {}; }

std::span<const std::span<const std::uint8_t>> vorla::embedded_icon_pngs() { return {}; }
