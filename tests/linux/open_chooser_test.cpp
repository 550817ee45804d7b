#include "platform/linux/open_chooser.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "linux/private_x_server.hpp"
#include "support/scratch_folder.hpp"

namespace vorla::platform {
namespace {

// Runs the main loop until `done` or 10 seconds have passed.
template <typename Done>
bool run_until(Done done) {
  const gint64 deadline = g_get_monotonic_time() + 10 * G_USEC_PER_SEC;
  while (!done() && g_get_monotonic_time() < deadline) {
    g_main_context_iteration(nullptr, FALSE);
    g_usleep(1000);
  }
  return done();
}

struct Key {
  guint keyval;
  GdkModifierType state;
};

// A key's press and release as the keyboard gives them to the dialog's window, with the
// code that GTK's key bindings look up.
void put_key(GtkWidget* dialog, Key key) {
  GdkDisplay* display = gtk_widget_get_display(dialog);
  GdkKeymapKey* codes = nullptr;
  gint count = 0;
  gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(display), key.keyval, &codes,
                                    &count);
  for (GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE}) {
    GdkEvent* event = gdk_event_new(type);
    event->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(dialog)));
    event->key.time = GDK_CURRENT_TIME;
    event->key.state = key.state;
    event->key.keyval = key.keyval;
    event->key.hardware_keycode = count > 0 ? codes[0].keycode : 0;
    event->key.group = count > 0 ? static_cast<guint8>(codes[0].group) : 0;
    // The text of a printable key without Ctrl, as GDK gives it (the chooser opens its entry
    // with the "/" that starts a path).
    const gunichar text = gdk_keyval_to_unicode(key.keyval);
    gchar utf8[8] = {};
    if (g_unichar_isprint(text) && (key.state & GDK_CONTROL_MASK) == 0) {
      g_unichar_to_utf8(text, utf8);
    }
    event->key.string = g_strdup(utf8);
    event->key.length = static_cast<gint>(strlen(utf8));
    gdk_event_set_device(event, gdk_seat_get_keyboard(gdk_display_get_default_seat(display)));
    gdk_display_put_event(display, event);
    gdk_event_free(event);
  }
  g_free(codes);
}

class OpenChooser : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(testing::use_private_x_server()) << "Xvfb could not be started";
    // The chooser's remembered modes (the location entry shown or not) stay out of the test.
    g_setenv("GSETTINGS_BACKEND", "memory", TRUE);
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
    testing::write_bytes(file_, "{}");
  }

  testing::ScratchFolder scratch_;
  std::string file_ = (scratch_.path() / "backup.json").string();
};

// A name typed at once after the key that opens the name entry (Ctrl+L, or the "/" that
// starts a path) reaches the entry whole, though the entry is not on the screen for its first
// keys: every key here is queued before the dialog draws again.
TEST_F(OpenChooser, ANameTypedBeforeItsEntryShowsIsTakenWhole) {
  struct Case {
    const char* what;
    std::vector<Key> opening;
  };
  const Case cases[] = {
      {"Ctrl+L, then the path",
       {{GDK_KEY_Control_L, GdkModifierType(0)}, {GDK_KEY_l, GDK_CONTROL_MASK}}},
      {"the path typed into the file list", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GtkWidget* dialog = new_open_chooser(nullptr, false);
    gtk_widget_show(dialog);
    ASSERT_TRUE(run_until([&] {
      GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(dialog));
      return gtk_widget_get_mapped(dialog) && focus != nullptr && gtk_widget_get_realized(focus);
    }));
    std::vector<Key> keys = c.opening;
    for (char ch : file_) {
      keys.push_back({gdk_unicode_to_keyval(static_cast<guchar>(ch)), GdkModifierType(0)});
    }
    for (Key key : keys) {
      put_key(dialog, key);
    }
    const auto typed = [&]() -> std::string {
      GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(dialog));
      if (focus == nullptr || !GTK_IS_ENTRY(focus) || GTK_IS_SEARCH_ENTRY(focus)) {
        return "(no name entry has the focus)";
      }
      return gtk_entry_get_text(GTK_ENTRY(focus));
    };
    run_until([&] { return typed() == file_; });
    EXPECT_EQ(typed(), file_);
    gtk_widget_destroy(dialog);
  }
}

}  // namespace
}  // namespace vorla::platform
