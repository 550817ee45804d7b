#pragma once
// Opening the window's display without GL in this process.
//
// The window draws with cairo, and the page is painted in software in its web process (the
// view's hardware acceleration policy is "never"), so this process draws nothing with GL.
// Left alone, GTK (probing GLX as the display opens) and WebKit (making an EGL display when
// its context is created) would each still load the system's GL driver into it: with Mesa,
// llvmpipe and LLVM, some 30 MB that stay for the rest of the process's life, in the tray too.

namespace vorla::platform {

// Opens the default display with GTK's GL off and no EGL vendor loaded in this process. The
// variables that ask for that are set for the moment of the opening only and then taken
// back, so the web processes (which need EGL) and whatever a link opens see the environment
// as it was. Variables of the same names that the user set are left as they are, and so is
// what they ask for. Call it before any thread exists. False when the display could not be
// opened; the shell then reports it as it starts.
bool open_display_without_gl();

// Opens the default display over X11, as it is; true at once when it is open already.
bool open_display();

}  // namespace vorla::platform
