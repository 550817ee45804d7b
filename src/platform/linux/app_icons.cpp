#include "platform/linux/app_icons.hpp"

#include <gio/gio.h>

namespace vorla::platform {

GList* load_icon_list(std::span<const std::span<const std::uint8_t>> pngs) {
  GList* icons = nullptr;
  for (std::span<const std::uint8_t> png : pngs) {
    GInputStream* stream =
        g_memory_input_stream_new_from_data(png.data(), static_cast<gssize>(png.size()), nullptr);
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_stream(stream, nullptr, nullptr);
    g_object_unref(stream);
    if (pixbuf != nullptr) icons = g_list_append(icons, pixbuf);
  }
  return icons;
}

std::vector<TrayPixmap> tray_pixmaps(GList* icons) {
  std::vector<TrayPixmap> pixmaps;
  for (GList* item = icons; item != nullptr; item = item->next) {
    GdkPixbuf* source = GDK_PIXBUF(item->data);
    const int size = gdk_pixbuf_get_width(source);
    if (size > 64) continue;
    GdkPixbuf* rgba = gdk_pixbuf_add_alpha(source, FALSE, 0, 0, 0);
    TrayPixmap pixmap;
    pixmap.width = gdk_pixbuf_get_width(rgba);
    pixmap.height = gdk_pixbuf_get_height(rgba);
    const int stride = gdk_pixbuf_get_rowstride(rgba);
    const guchar* pixels = gdk_pixbuf_read_pixels(rgba);
    for (int y = 0; y < pixmap.height; ++y) {
      for (int x = 0; x < pixmap.width; ++x) {
        const guchar* p = pixels + y * stride + x * 4;
        pixmap.argb.insert(pixmap.argb.end(), {p[3], p[0], p[1], p[2]});
      }
    }
    g_object_unref(rgba);
    pixmaps.push_back(std::move(pixmap));
  }
  return pixmaps;
}

}  // namespace vorla::platform
