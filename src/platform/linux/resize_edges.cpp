#include "platform/linux/resize_edges.hpp"

namespace vorla::platform {

namespace {

// The width of the resize edges, logical pixels.
constexpr int RESIZE_EDGE = 6;

GdkWindowEdge edge_of(int index) {
  static const GdkWindowEdge edges[] = {
      GDK_WINDOW_EDGE_NORTH_WEST, GDK_WINDOW_EDGE_NORTH, GDK_WINDOW_EDGE_NORTH_EAST,
      GDK_WINDOW_EDGE_WEST,       GDK_WINDOW_EDGE_EAST,  GDK_WINDOW_EDGE_SOUTH_WEST,
      GDK_WINDOW_EDGE_SOUTH,      GDK_WINDOW_EDGE_SOUTH_EAST};
  return edges[index];
}

const char* cursor_of(GdkWindowEdge edge) {
  switch (edge) {
    case GDK_WINDOW_EDGE_NORTH_WEST: return "nw-resize";
    case GDK_WINDOW_EDGE_NORTH: return "n-resize";
    case GDK_WINDOW_EDGE_NORTH_EAST: return "ne-resize";
    case GDK_WINDOW_EDGE_WEST: return "w-resize";
    case GDK_WINDOW_EDGE_EAST: return "e-resize";
    case GDK_WINDOW_EDGE_SOUTH_WEST: return "sw-resize";
    case GDK_WINDOW_EDGE_SOUTH: return "s-resize";
    default: return "se-resize";
  }
}

GdkWindowEdge edge_data(GtkWidget* widget) {
  return static_cast<GdkWindowEdge>(
      GPOINTER_TO_INT(g_object_get_data(G_OBJECT(widget), "vorla-edge")));
}

gboolean on_press(GtkWidget* widget, GdkEventButton* event, gpointer) {
  GtkWidget* window = gtk_widget_get_toplevel(widget);
  if (event->button != 1 || !GTK_IS_WINDOW(window)) return FALSE;
  gtk_window_begin_resize_drag(GTK_WINDOW(window), edge_data(widget), 1,
                               static_cast<int>(event->x_root), static_cast<int>(event->y_root),
                               event->time);
  return TRUE;
}

void on_realize(GtkWidget* widget, gpointer) {
  GdkCursor* cursor =
      gdk_cursor_new_from_name(gtk_widget_get_display(widget), cursor_of(edge_data(widget)));
  GdkWindow* input = nullptr;
  // The event box's own input window is the child of the widget's window that carries the
  // widget as its user data.
  for (GList* child = gdk_window_peek_children(gtk_widget_get_window(widget)); child != nullptr;
       child = child->next) {
    gpointer owner = nullptr;
    gdk_window_get_user_data(GDK_WINDOW(child->data), &owner);
    if (owner == widget) input = GDK_WINDOW(child->data);
  }
  if (input != nullptr && cursor != nullptr) gdk_window_set_cursor(input, cursor);
  if (cursor != nullptr) g_object_unref(cursor);
}

}  // namespace

void ResizeEdges::add_to(GtkOverlay* overlay) {
  boxes_.clear();
  for (int i = 0; i < 8; ++i) {
    GtkWidget* box = gtk_event_box_new();
    gtk_event_box_set_visible_window(GTK_EVENT_BOX(box), FALSE);
    gtk_event_box_set_above_child(GTK_EVENT_BOX(box), TRUE);
    const GdkWindowEdge edge = edge_of(i);
    const bool left = edge == GDK_WINDOW_EDGE_NORTH_WEST || edge == GDK_WINDOW_EDGE_WEST ||
                      edge == GDK_WINDOW_EDGE_SOUTH_WEST;
    const bool right = edge == GDK_WINDOW_EDGE_NORTH_EAST || edge == GDK_WINDOW_EDGE_EAST ||
                       edge == GDK_WINDOW_EDGE_SOUTH_EAST;
    const bool top = edge == GDK_WINDOW_EDGE_NORTH_WEST || edge == GDK_WINDOW_EDGE_NORTH ||
                     edge == GDK_WINDOW_EDGE_NORTH_EAST;
    const bool bottom = edge == GDK_WINDOW_EDGE_SOUTH_WEST || edge == GDK_WINDOW_EDGE_SOUTH ||
                        edge == GDK_WINDOW_EDGE_SOUTH_EAST;
    const int corner = RESIZE_EDGE * 2;
    gtk_widget_set_halign(box, left ? GTK_ALIGN_START : right ? GTK_ALIGN_END : GTK_ALIGN_FILL);
    gtk_widget_set_valign(box, top ? GTK_ALIGN_START : bottom ? GTK_ALIGN_END : GTK_ALIGN_FILL);
    gtk_widget_set_size_request(box, (left || right) ? (top || bottom ? corner : RESIZE_EDGE) : -1,
                                (top || bottom) ? (left || right ? corner : RESIZE_EDGE) : -1);
    gtk_widget_add_events(box, GDK_BUTTON_PRESS_MASK | GDK_ENTER_NOTIFY_MASK);
    g_object_set_data(G_OBJECT(box), "vorla-edge", GINT_TO_POINTER(static_cast<int>(edge)));
    g_signal_connect(box, "button-press-event", G_CALLBACK(on_press), nullptr);
    g_signal_connect(box, "realize", G_CALLBACK(on_realize), nullptr);
    gtk_overlay_add_overlay(overlay, box);
    boxes_.push_back(box);
  }
}

void ResizeEdges::set_enabled(bool enabled) {
  for (GtkWidget* box : boxes_) gtk_widget_set_visible(box, enabled);
}

}  // namespace vorla::platform
