#include "platform/linux/open_chooser.hpp"

#include "platform/files.hpp"
#include "platform/linux/downloads.hpp"

namespace vorla::platform {

namespace {

// GTK's chooser makes its file name entry on a key press (Ctrl+L, or the first character of a
// typed name or path) and gives it the focus at once, before the entry is on the screen. A
// key that reaches an entry in that state is lost (GTK drops it with a critical message on
// standard error), so a name typed right after Ctrl+L would lose its first characters. The
// dialog holds such keys, and every key after them, and hands them on in the order typed once
// the focus is on the screen.
constexpr guint kHeldKeysCheckMs = 5;
// A focus that never shows would hold the keyboard: after this long the held keys are
// dropped, as GTK would have dropped them.
constexpr gint64 kHeldKeysLimitUs = 2 * G_USEC_PER_SEC;

struct HeldKeys {
  GtkWindow* dialog = nullptr;
  GQueue keys = G_QUEUE_INIT;
  guint check = 0;
  gint64 since = 0;
};

void free_held_keys(gpointer data) {
  auto* held = static_cast<HeldKeys*>(data);
  if (held->check != 0) {
    g_source_remove(held->check);
  }
  g_queue_clear_full(&held->keys, reinterpret_cast<GDestroyNotify>(gdk_event_free));
  delete held;
}

bool focus_on_screen(GtkWindow* dialog) {
  GtkWidget* focus = gtk_window_get_focus(dialog);
  return focus == nullptr || gtk_widget_get_realized(focus);
}

gboolean pass_held_keys(gpointer data) {
  auto* held = static_cast<HeldKeys*>(data);
  if (!focus_on_screen(held->dialog)) {
    if (g_get_monotonic_time() - held->since < kHeldKeysLimitUs) {
      return G_SOURCE_CONTINUE;
    }
    held->check = 0;
    g_queue_clear_full(&held->keys, reinterpret_cast<GDestroyNotify>(gdk_event_free));
    return G_SOURCE_REMOVE;
  }
  held->check = 0;
  // Each key goes through the dialog again. One that makes a new entry (a typed "/" opens
  // the location entry) is held again, and so is every key after it. A key may end the
  // dialog (Enter, Escape), which frees `held`: only the keys taken out are used from here.
  GQueue keys = held->keys;
  g_queue_init(&held->keys);
  while (auto* key = static_cast<GdkEvent*>(g_queue_pop_head(&keys))) {
    gtk_main_do_event(key);
    gdk_event_free(key);
  }
  return G_SOURCE_REMOVE;
}

gboolean hold_key_for_hidden_focus(GtkWidget*, GdkEventKey* key, gpointer data) {
  auto* held = static_cast<HeldKeys*>(data);
  if (g_queue_is_empty(&held->keys) && focus_on_screen(held->dialog)) {
    return FALSE;
  }
  if (g_queue_is_empty(&held->keys)) {
    held->since = g_get_monotonic_time();
  }
  g_queue_push_tail(&held->keys, gdk_event_copy(reinterpret_cast<GdkEvent*>(key)));
  if (held->check == 0) {
    held->check = g_timeout_add(kHeldKeysCheckMs, pass_held_keys, held);
  }
  return TRUE;
}

// Why none of the chosen files is handed to the page: the web view reads a file with a plain
// blocking open on its main thread, and a pipe there would hold the page (no script runs, no
// click is taken) until something writes into it. Nothing when each is a regular file, or
// a file that is gone, which the page's read tells as it tells any read that fails.
Status refusal_of(GSList* files) {
  for (GSList* file = files; file != nullptr; file = file->next) {
    if (Status usable = refuse_unless_regular(static_cast<const char*>(file->data)); !usable) {
      return usable;
    }
  }
  return {};
}

void on_chosen(GtkDialog* dialog, gint response, gpointer data) {
  auto* request = static_cast<WebKitFileChooserRequest*>(data);
  GSList* files = response == GTK_RESPONSE_ACCEPT
                      ? gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog))
                      : nullptr;
  const Status usable = refusal_of(files);
  if (files != nullptr && usable) {
    GPtrArray* paths = g_ptr_array_new();
    for (GSList* file = files; file != nullptr; file = file->next) {
      g_ptr_array_add(paths, file->data);
    }
    g_ptr_array_add(paths, nullptr);
    webkit_file_chooser_request_select_files(request,
                                             reinterpret_cast<const gchar* const*>(paths->pdata));
    g_ptr_array_free(paths, TRUE);
  } else {
    webkit_file_chooser_request_cancel(request);
  }
  g_slist_free_full(files, g_free);
  g_object_unref(request);
  GtkWindow* parent = gtk_window_get_transient_for(GTK_WINDOW(dialog));
  gtk_widget_destroy(GTK_WIDGET(dialog));
  if (!usable) {
    show_file_failure(parent, "Open failed", "The chosen file could not be read.",
                      usable.error().c_str());
  }
}

}  // namespace

GtkWidget* new_open_chooser(GtkWindow* parent, bool multiple) {
  GtkWidget* dialog = gtk_file_chooser_dialog_new(
      multiple ? "Select Files" : "Select File", parent, GTK_FILE_CHOOSER_ACTION_OPEN, "_Cancel",
      GTK_RESPONSE_CANCEL, "_Open", GTK_RESPONSE_ACCEPT, nullptr);
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
  gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(dialog), multiple);
  auto* held = new HeldKeys{.dialog = GTK_WINDOW(dialog)};
  g_object_set_data_full(G_OBJECT(dialog), "vorla-held-keys", held, free_held_keys);
  g_signal_connect(dialog, "key-press-event", G_CALLBACK(hold_key_for_hidden_focus), held);
  g_signal_connect(dialog, "key-release-event", G_CALLBACK(hold_key_for_hidden_focus), held);
  return dialog;
}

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
