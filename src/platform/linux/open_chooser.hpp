#pragma once
// The page's file chooser (its settings import), in place of the web view's own.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace vorla::platform {

// A modal chooser of files to open (one, or several), not yet shown.
GtkWidget* new_open_chooser(GtkWindow* parent, bool multiple);

// Answers the page's request with a chooser of files to open, modal over the view's window.
// True: the request is taken.
gboolean run_open_chooser(WebKitWebView* view, WebKitFileChooserRequest* request, gpointer);

}  // namespace vorla::platform
