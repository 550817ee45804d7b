#pragma once
// The resize edges of the undecorated window: thin input areas along its edges and corners,
// over the page, that start a resize by the window manager and show the matching pointer.

#include <gtk/gtk.h>

#include <vector>

namespace vorla::platform {

class ResizeEdges {
 public:
  // Adds the eight areas to `overlay`, which fills the window.
  void add_to(GtkOverlay* overlay);
  // Shown (true) or hidden: a maximised or full-screen window has nothing to resize.
  void set_enabled(bool enabled);
  // The areas went with their window.
  void forget() { boxes_.clear(); }

 private:
  std::vector<GtkWidget*> boxes_;
};

}  // namespace vorla::platform
