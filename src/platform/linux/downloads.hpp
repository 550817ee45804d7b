#pragma once
// The page's downloads (its settings export is one): each goes where the user says in a save
// dialog, never silently over a file of the same name, and a failed save is told in a dialog
// of its own, since the page learns nothing of a download's end.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>

namespace vorla::platform {

class SaveDownloads {
 public:
  // `parent` gives the window the dialogs belong to (null when there is none).
  explicit SaveDownloads(std::function<GtkWindow*()> parent) : parent_(std::move(parent)) {}
  SaveDownloads(const SaveDownloads&) = delete;
  SaveDownloads& operator=(const SaveDownloads&) = delete;

  // Handles every download of `context` for as long as this object lives.
  void attach(WebKitWebContext* context);

 private:
  static void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer self);
  static gboolean on_decide_destination(WebKitDownload* download, gchar* suggested,
                                        gpointer self);
  void tell_failed_save(const char* reason);

  std::function<GtkWindow*()> parent_;
};

}  // namespace vorla::platform
