#include "platform/linux/tray_popup.hpp"

#include <gtk/gtk.h>

namespace vorla::platform {

void TrayMenuPopup::popup() {
  GtkWidget* menu = gtk_menu_new();
  for (const TrayMenuItem& entry : items_) {
    GtkWidget* item = gtk_menu_item_new_with_label(entry.text.c_str());
    g_object_set_data_full(G_OBJECT(item), "vorla-id", g_strdup(entry.id.c_str()), g_free);
    g_signal_connect(item, "activate", G_CALLBACK(+[](GtkMenuItem* item, gpointer self) {
                       auto* popup = static_cast<TrayMenuPopup*>(self);
                       const char* id = static_cast<const char*>(
                           g_object_get_data(G_OBJECT(item), "vorla-id"));
                       if (popup->chosen_ && id != nullptr) popup->chosen_(id);
                     }),
                     this);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
  }
  gtk_widget_show_all(menu);
  g_signal_connect(menu, "deactivate", G_CALLBACK(+[](GtkMenuShell* shell, gpointer) {
                     g_idle_add(+[](gpointer widget) -> gboolean {
                       gtk_widget_destroy(GTK_WIDGET(widget));
                       return G_SOURCE_REMOVE;
                     }, shell);
                   }),
                   nullptr);
  gtk_menu_popup_at_pointer(GTK_MENU(menu), nullptr);
}

}  // namespace vorla::platform
