#pragma once
// The one call that adds, changes and removes the notification-area icon. Tests replace it
// to play a taskbar that refuses the icon (as one does at log-on, before it is up).

#include <windows.h>
// after windows.h, which it needs
#include <shellapi.h>

namespace vorla::platform {

using NotifyIconCall = BOOL(WINAPI*)(DWORD message, PNOTIFYICONDATAW data);

// Shell_NotifyIconW unless replaced; called on the shell's thread only.
extern NotifyIconCall notify_icon;

}  // namespace vorla::platform
