#include "platform/linux/downloads.hpp"

#include <algorithm>
#include <string>
#include <system_error>

#include "platform/files.hpp"

namespace vorla::platform {

namespace {

// The download a save dialog decides on; the dialog holds a reference to it.
constexpr const char* DOWNLOAD_KEY = "vorla-download";
// The chosen file that a question before replacing is about.
constexpr const char* FILE_KEY = "vorla-file";
// On a download: the file the user chose, the file in a private folder that the web view
// writes instead, and whether the web view's part failed.
constexpr const char* CHOSEN_KEY = "vorla-chosen";
constexpr const char* WRITTEN_KEY = "vorla-written";
constexpr const char* FAILED_KEY = "vorla-failed";

WebKitDownload* download_of(GtkWidget* chooser) {
  return static_cast<WebKitDownload*>(g_object_get_data(G_OBJECT(chooser), DOWNLOAD_KEY));
}

const char* text_of(WebKitDownload* download, const char* key) {
  return static_cast<const char*>(g_object_get_data(G_OBJECT(download), key));
}

// The web view's destination for the chosen file: the same name in a private folder of its
// own, or the chosen file itself where that cannot be (not a local file, no such folder).
std::string destination_for(WebKitDownload* download, GFile* file) {
  char* chosen = g_file_get_path(file);
  char* folder = chosen != nullptr ? g_dir_make_tmp("vorla-download-XXXXXX", nullptr) : nullptr;
  if (folder == nullptr) {
    g_free(chosen);
    char* uri = g_file_get_uri(file);
    std::string destination = uri;
    g_free(uri);
    return destination;
  }
  char* name = g_path_get_basename(chosen);
  char* written = g_build_filename(folder, name, nullptr);
  char* uri = g_filename_to_uri(written, nullptr, nullptr);
  std::string destination = uri != nullptr ? uri : "";
  g_object_set_data_full(G_OBJECT(download), CHOSEN_KEY, chosen, g_free);
  g_object_set_data_full(G_OBJECT(download), WRITTEN_KEY, written, g_free);
  g_free(uri);
  g_free(name);
  g_free(folder);
  return destination;
}

void save_to(GtkWidget* chooser, GFile* file) {
  WebKitDownload* download = download_of(chooser);
  // Either the file is new or the user agreed to replace it.
  webkit_download_set_allow_overwrite(download, TRUE);
  webkit_download_set_destination(download, destination_for(download, file).c_str());
  gtk_widget_destroy(chooser);
}

}  // namespace

Status save_download(const std::filesystem::path& from, const std::filesystem::path& to) {
  Result<std::string> bytes = read_whole_file(from);
  if (!bytes) return error(bytes.error());
  return save_file(to, *bytes);
}

void SaveDownloads::attach(WebKitWebContext* context) {
  g_signal_connect(context, "download-started", G_CALLBACK(on_download_started), this);
}

void SaveDownloads::keep(GtkWidget* dialog) {
  dialogs_.push_back(dialog);
  g_signal_connect(dialog, "destroy", G_CALLBACK(+[](GtkWidget* dialog, gpointer self) {
                     auto& open = static_cast<SaveDownloads*>(self)->dialogs_;
                     open.erase(std::remove(open.begin(), open.end(), dialog), open.end());
                   }),
                   this);
}

void SaveDownloads::close_dialogs() {
  while (!dialogs_.empty()) {
    GtkWidget* dialog = dialogs_.back();
    if (WebKitDownload* download = download_of(dialog); download != nullptr) {
      webkit_download_cancel(download);
    }
    gtk_widget_destroy(dialog);  // leaves the list through its "destroy" handler
  }
}

bool SaveDownloads::owns(GtkWidget* window) const {
  return std::find(dialogs_.begin(), dialogs_.end(), window) != dialogs_.end();
}

void SaveDownloads::on_download_started(WebKitWebContext*, WebKitDownload* download,
                                        gpointer self) {
  g_signal_connect(download, "failed",
                   G_CALLBACK(+[](WebKitDownload* download, GError* failure, gpointer self) {
                     g_object_set_data(G_OBJECT(download), FAILED_KEY, GINT_TO_POINTER(1));
                     if (g_error_matches(failure, WEBKIT_DOWNLOAD_ERROR,
                                         WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER)) {
                       return;
                     }
                     static_cast<SaveDownloads*>(self)->tell_failed_save(failure->message);
                   }),
                   self);
  g_signal_connect(download, "finished", G_CALLBACK(on_finished), self);
  g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), self);
}

// After a failure too: then only the private folder goes.
void SaveDownloads::on_finished(WebKitDownload* download, gpointer self) {
  const char* written = text_of(download, WRITTEN_KEY);
  if (written == nullptr) return;
  if (g_object_get_data(G_OBJECT(download), FAILED_KEY) == nullptr) {
    if (Status saved = save_download(written, text_of(download, CHOSEN_KEY)); !saved) {
      static_cast<SaveDownloads*>(self)->tell_failed_save(saved.error().c_str());
    }
  }
  std::error_code ignored;
  std::filesystem::remove_all(std::filesystem::path(written).parent_path(), ignored);
  g_object_set_data(G_OBJECT(download), WRITTEN_KEY, nullptr);
}

// Answered later: the download waits until the dialog sets its destination or cancels it.
gboolean SaveDownloads::on_decide_destination(WebKitDownload* download, gchar* suggested,
                                              gpointer self) {
  auto* downloads = static_cast<SaveDownloads*>(self);
  GtkWidget* chooser = gtk_file_chooser_dialog_new(
      "Save", downloads->parent_(), GTK_FILE_CHOOSER_ACTION_SAVE, "_Cancel", GTK_RESPONSE_CANCEL,
      "_Save", GTK_RESPONSE_ACCEPT, nullptr);
  gtk_window_set_modal(GTK_WINDOW(chooser), TRUE);
  if (suggested != nullptr) gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(chooser), suggested);
  g_object_set_data_full(G_OBJECT(chooser), DOWNLOAD_KEY, g_object_ref(download), g_object_unref);
  g_signal_connect(chooser, "response", G_CALLBACK(on_chooser_response), self);
  downloads->keep(chooser);
  gtk_widget_show(chooser);
  return TRUE;
}

void SaveDownloads::on_chooser_response(GtkDialog* dialog, gint response, gpointer self) {
  auto* downloads = static_cast<SaveDownloads*>(self);
  GtkWidget* chooser = GTK_WIDGET(dialog);
  if (response != GTK_RESPONSE_ACCEPT) {
    webkit_download_cancel(download_of(chooser));
    gtk_widget_destroy(chooser);
    return;
  }
  GFile* file = gtk_file_chooser_get_file(GTK_FILE_CHOOSER(chooser));
  if (file == nullptr) return;  // no name yet: the dialog stays
  // A pipe, socket or device is refused before anything asks whether to replace it.
  char* path = g_file_get_path(file);
  const Status usable = path != nullptr ? refuse_unless_regular(path) : Status{};
  g_free(path);
  if (!usable) {
    webkit_download_cancel(download_of(chooser));
    gtk_widget_destroy(chooser);
    downloads->tell_failed_save(usable.error().c_str());
  } else if (g_file_query_exists(file, nullptr)) {
    downloads->ask_before_replacing(chooser, file);
  } else {
    save_to(chooser, file);
  }
  g_object_unref(file);
}

// The question before an existing file is replaced; a "no" goes back to the save dialog.
void SaveDownloads::ask_before_replacing(GtkWidget* chooser, GFile* file) {
  char* name = g_file_get_basename(file);
  GFile* folder = g_file_get_parent(file);
  char* where = folder != nullptr ? g_file_get_parse_name(folder) : g_strdup("/");
  GtkWidget* question = gtk_message_dialog_new(
      GTK_WINDOW(chooser),
      static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
      GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE,
      "A file named \u201c%s\u201d already exists.  Do you want to replace it?", name);
  gtk_message_dialog_format_secondary_text(
      GTK_MESSAGE_DIALOG(question),
      "The file already exists in \u201c%s\u201d.  Replacing it will overwrite its contents.",
      where);
  gtk_dialog_add_buttons(GTK_DIALOG(question), "_Cancel", GTK_RESPONSE_CANCEL, "_Replace",
                         GTK_RESPONSE_ACCEPT, nullptr);
  gtk_dialog_set_default_response(GTK_DIALOG(question), GTK_RESPONSE_ACCEPT);
  g_object_set_data_full(G_OBJECT(question), FILE_KEY, g_object_ref(file), g_object_unref);
  g_signal_connect(question, "response", G_CALLBACK(on_replace_response), this);
  keep(question);
  gtk_widget_show(question);
  g_free(name);
  g_free(where);
  if (folder != nullptr) g_object_unref(folder);
}

void SaveDownloads::on_replace_response(GtkDialog* dialog, gint response, gpointer) {
  GtkWidget* question = GTK_WIDGET(dialog);
  GtkWidget* chooser = GTK_WIDGET(gtk_window_get_transient_for(GTK_WINDOW(question)));
  if (response == GTK_RESPONSE_ACCEPT) {
    auto* file = static_cast<GFile*>(g_object_get_data(G_OBJECT(question), FILE_KEY));
    g_object_ref(file);
    gtk_widget_destroy(question);
    save_to(chooser, file);
    g_object_unref(file);
    return;
  }
  gtk_widget_destroy(question);
  gtk_window_present(GTK_WINDOW(chooser));
}

GtkWidget* show_file_failure(GtkWindow* parent, const char* title, const char* sentence,
                             const char* reason) {
  GtkWidget* dialog = gtk_message_dialog_new(parent, GTK_DIALOG_DESTROY_WITH_PARENT,
                                             GTK_MESSAGE_ERROR, GTK_BUTTONS_CLOSE, "%s", sentence);
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", reason);
  gtk_window_set_title(GTK_WINDOW(dialog), title);
  g_signal_connect(dialog, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
  gtk_widget_show(dialog);
  return dialog;
}

void SaveDownloads::tell_failed_save(const char* reason) {
  keep(show_file_failure(parent_(), "Save failed", "The file could not be saved.", reason));
}

}  // namespace vorla::platform
