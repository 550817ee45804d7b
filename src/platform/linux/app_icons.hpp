#pragma once
// The program's icon: the embedded PNG files as GDK images for the window, and as the ARGB
// images a tray item carries.

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdint>
#include <span>
#include <vector>

#include "platform/linux/tray_sni.hpp"

namespace vorla::platform {

// A list of GdkPixbuf, in the order of `pngs` (files that cannot be read are left out); the
// caller owns the list and its images.
GList* load_icon_list(std::span<const std::span<const std::uint8_t>> pngs);

// The images of `icons` no larger than 64 pixels: tray hosts scale, and small images keep
// the bus traffic low.
std::vector<TrayPixmap> tray_pixmaps(GList* icons);

}  // namespace vorla::platform
