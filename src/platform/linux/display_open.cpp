#include "platform/linux/display_open.hpp"

#include <dlfcn.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <cstring>

namespace vorla::platform {
namespace {

constexpr const char* GDK_GL_VARIABLE = "GDK_GL";
constexpr const char* EGL_VENDOR_FILES_VARIABLE = "__EGL_VENDOR_LIBRARY_FILENAMES";
constexpr const char* EGL_VENDOR_DIRS_VARIABLE = "__EGL_VENDOR_LIBRARY_DIRS";
constexpr const char* GL_OFF_NOTICE = "Disabled hardware acceleration because GTK failed";

bool is_set(const char* name) {
  return std::getenv(name) != nullptr;
}

// The EGL dispatch library reads its vendor list once, at its first call. Making that call
// while the list names no vendor leaves this process without EGL for good.
void load_no_egl_vendor() {
  if (is_set(EGL_VENDOR_FILES_VARIABLE) || is_set(EGL_VENDOR_DIRS_VARIABLE)) return;
  void* library = dlopen("libEGL.so.1", RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return;
  using QueryString = const char* (*)(void*, int);
  constexpr int EGL_EXTENSIONS_NAME = 0x3055;
  auto query = reinterpret_cast<QueryString>(dlsym(library, "eglQueryString"));
  if (query != nullptr) {
    setenv(EGL_VENDOR_FILES_VARIABLE, "/dev/null", 1);
    query(nullptr, EGL_EXTENSIONS_NAME);
    unsetenv(EGL_VENDOR_FILES_VARIABLE);
  }
  // The library stays loaded: the vendor list it read must be the one WebKit finds.
}

// WebKit notes once that GTK has no GL. Here that is this program's own choice, not news.
void on_warning(const gchar* domain, GLogLevelFlags level, const gchar* message, gpointer) {
  if (message != nullptr && std::strncmp(message, GL_OFF_NOTICE, std::strlen(GL_OFF_NOTICE)) == 0) {
    return;
  }
  g_log_default_handler(domain, level, message, nullptr);
}

}  // namespace

bool open_display() {
  // The input side of the program speaks X11, so the window does too (XWayland on Wayland).
  gdk_set_allowed_backends("x11");
  return gtk_init_check(nullptr, nullptr);
}

bool open_display_without_gl() {
  load_no_egl_vendor();
  const bool gl_chosen_by_user = is_set(GDK_GL_VARIABLE);
  if (!gl_chosen_by_user) setenv(GDK_GL_VARIABLE, "disable", 1);
  const bool opened = open_display();
  if (!gl_chosen_by_user) {
    unsetenv(GDK_GL_VARIABLE);
    g_log_set_handler(nullptr, G_LOG_LEVEL_WARNING, on_warning, nullptr);
  }
  return opened;
}

}  // namespace vorla::platform
