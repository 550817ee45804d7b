#include "platform/linux/open_chooser.hpp"

namespace vorla::platform {

namespace {

// GTK's chooser makes its file name entry on a key press (Ctrl+L, or the first character of a
// typed name or path) and gives it the focus at once, before the entry is on the screen. The
// rest of that key (its release, and any key typed before the entry shows) would go to an
// entry that cannot take it yet, which GTK reports on standard error as a critical failure
// and drops. The dialog drops such a key itself.
gboolean drop_key_for_hidden_focus(GtkWidget* dialog, GdkEventKey*, gpointer) {
  GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(dialog));
  return focus != nullptr && !gtk_widget_get_realized(focus);
}

void on_chosen(GtkDialog* dialog, gint response, gpointer data) {
  auto* request = static_cast<WebKitFileChooserRequest*>(data);
  if (response == GTK_RESPONSE_ACCEPT) {
    GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
    GPtrArray* paths = g_ptr_array_new();
    for (GSList* file = files; file != nullptr; file = file->next) {
      g_ptr_array_add(paths, file->data);
    }
    g_ptr_array_add(paths, nullptr);
    webkit_file_chooser_request_select_files(request,
                                             reinterpret_cast<const gchar* const*>(paths->pdata));
    g_ptr_array_free(paths, TRUE);
    g_slist_free_full(files, g_free);
  } else {
    webkit_file_chooser_request_cancel(request);
  }
  g_object_unref(request);
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

GtkWidget* new_open_chooser(GtkWindow* parent, bool multiple) {
  GtkWidget* dialog = gtk_file_chooser_dialog_new(
      multiple ? "Select Files" : "Select File", parent, GTK_FILE_CHOOSER_ACTION_OPEN, "_Cancel",
      GTK_RESPONSE_CANCEL, "_Open", GTK_RESPONSE_ACCEPT, nullptr);
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
  gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(dialog), multiple);
  g_signal_connect(dialog, "key-press-event", G_CALLBACK(drop_key_for_hidden_focus), nullptr);
  g_signal_connect(dialog, "key-release-event", G_CALLBACK(drop_key_for_hidden_focus), nullptr);
  return dialog;
}

}  // namespace

gboolean run_open_chooser(WebKitWebView* view, WebKitFileChooserRequest* request, gpointer) {
  GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
  GtkWidget* dialog =
      new_open_chooser(gtk_widget_is_toplevel(top) ? GTK_WINDOW(top) : nullptr,
                       webkit_file_chooser_request_get_select_multiple(request) != FALSE);
  if (GtkFileFilter* filter = webkit_file_chooser_request_get_mime_types_filter(request)) {
    gtk_file_chooser_set_filter(GTK_FILE_CHOOSER(dialog), filter);
  }
  g_signal_connect(dialog, "response", G_CALLBACK(on_chosen), g_object_ref(request));
  gtk_widget_show(dialog);
  return TRUE;
}

}  // namespace vorla::platform
