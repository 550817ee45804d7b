#include "platform/linux/downloads.hpp"

namespace vorla::platform {

void SaveDownloads::attach(WebKitWebContext* context) {
  g_signal_connect(context, "download-started", G_CALLBACK(on_download_started), this);
}

void SaveDownloads::on_download_started(WebKitWebContext*, WebKitDownload* download,
                                        gpointer self) {
  g_signal_connect(download, "failed",
                   G_CALLBACK(+[](WebKitDownload*, GError* failure, gpointer self) {
                     if (g_error_matches(failure, WEBKIT_DOWNLOAD_ERROR,
                                         WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER)) {
                       return;
                     }
                     static_cast<SaveDownloads*>(self)->tell_failed_save(failure->message);
                   }),
                   self);
  g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), self);
}

gboolean SaveDownloads::on_decide_destination(WebKitDownload* download, gchar* suggested,
                                              gpointer self) {
  auto* downloads = static_cast<SaveDownloads*>(self);
  GtkWidget* dialog = gtk_file_chooser_dialog_new(
      "Save", downloads->parent_(), GTK_FILE_CHOOSER_ACTION_SAVE, "_Cancel",
      GTK_RESPONSE_CANCEL, "_Save", GTK_RESPONSE_ACCEPT, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  if (suggested != nullptr) gtk_file_chooser_set_current_name(chooser, suggested);
  if (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
    char* uri = gtk_file_chooser_get_uri(chooser);
    webkit_download_set_allow_overwrite(download, TRUE);  // confirmed above
    webkit_download_set_destination(download, uri);
    g_free(uri);
  } else {
    webkit_download_cancel(download);
  }
  gtk_widget_destroy(dialog);
  return TRUE;
}

void SaveDownloads::tell_failed_save(const char* reason) {
  GtkWidget* dialog = gtk_message_dialog_new(parent_(), GTK_DIALOG_DESTROY_WITH_PARENT,
                                             GTK_MESSAGE_ERROR, GTK_BUTTONS_CLOSE,
                                             "The file could not be saved.");
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", reason);
  gtk_window_set_title(GTK_WINDOW(dialog), "Save failed");
  g_signal_connect(dialog, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
  gtk_widget_show(dialog);
}

}  // namespace vorla::platform
