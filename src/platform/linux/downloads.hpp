#pragma once
// The page's downloads (its settings export is one): each goes where the user says in a save
// dialog, never silently over a file of the same name, and a failed save is told in a dialog
// of its own, since the page learns nothing of a download's end.
//
// The web view writes a download into a private folder first; the program then saves it as
// the chosen file itself (see save_file), so that a failure there is told with the system's
// own reason (the web view would only say that the load was cancelled), a file it replaces
// is only ever replaced whole, and a pipe or device in the chosen place is refused at once
// rather than holding up the window's loop.
//
// Every dialog here runs on the program's own loop (none runs a loop of its own), so an end
// of the program is never held up by one; `close_dialogs` closes them as part of that end.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <filesystem>
#include <functional>
#include <vector>

#include "config/result.hpp"

namespace vorla::platform {

// Saves the finished download `from` as the chosen file `to` (created, or replaced whole when
// it exists) by save_file's rules. A failure gives the system's error text or
// NOT_A_REGULAR_FILE, and leaves an old file as it was.
Status save_download(const std::filesystem::path& from, const std::filesystem::path& to);

// Shows a dialog that tells why a file could not be used: `sentence` with `reason` below it,
// over `parent` (and closed with it). It closes itself when answered.
GtkWidget* show_file_failure(GtkWindow* parent, const char* title, const char* sentence,
                             const char* reason);

class SaveDownloads {
 public:
  // `parent` gives the window the dialogs belong to (null when there is none).
  explicit SaveDownloads(std::function<GtkWindow*()> parent) : parent_(std::move(parent)) {}
  SaveDownloads(const SaveDownloads&) = delete;
  SaveDownloads& operator=(const SaveDownloads&) = delete;
  ~SaveDownloads() { close_dialogs(); }

  // Handles every download of `context` for as long as this object lives.
  void attach(WebKitWebContext* context);

  // Closes every dialog that is open: a save dialog as if cancelled (its download with it).
  void close_dialogs();
  // Whether `window` is one of the dialogs opened here.
  bool owns(GtkWidget* window) const;

 private:
  static void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer self);
  static gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer self);
  static void on_finished(WebKitDownload* download, gpointer self);
  static void on_chooser_response(GtkDialog* chooser, gint response, gpointer self);
  static void on_replace_response(GtkDialog* question, gint response, gpointer self);
  void ask_before_replacing(GtkWidget* chooser, GFile* file);
  void tell_failed_save(const char* reason);
  void keep(GtkWidget* dialog);

  std::function<GtkWindow*()> parent_;
  std::vector<GtkWidget*> dialogs_;  // the open dialogs, oldest first
};

}  // namespace vorla::platform
