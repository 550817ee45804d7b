#pragma once
// The page side of the window shell: the page's content security policy, the user script
// that gives the page its transport, and the two small scripts the shell calls in the page.

#include <string>

namespace vorla::platform {

// The custom scheme that serves the embedded page, and the page's origin and address.
inline constexpr const char* PAGE_SCHEME = "vorla";
inline constexpr const char* PAGE_ORIGIN = "vorla://localhost";
inline constexpr const char* PAGE_URL = "vorla://localhost/index.html";
// The script message handler that carries the page's calls.
inline constexpr const char* BRIDGE_HANDLER = "vorla";
// The two window commands of the shell that the page may call besides the program's own.
inline constexpr const char* START_DRAGGING_COMMAND = "shell_start_dragging";
inline constexpr const char* TOGGLE_MAXIMIZE_COMMAND = "shell_toggle_maximize";

// The page document's policy. This shell serves everything, images included, from its one
// scheme: the asset protocol's two forms are "vorla:" (scheme) and "vorla://localhost"
// (origin, which 'self' already covers). The command channel is the script message handler
// above, which is no fetch of any URL, so connect-src needs no source for it. The shell's own
// scripts are user scripts, outside the page's policy, so the policy carries no script hash.
inline constexpr const char* CONTENT_SECURITY_POLICY =
    "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; "
    "img-src 'self' vorla: data:; connect-src 'self'";

// The transport `window.__VORLA_SHELL__` (marker "vorla-shell-1", invoke, listen), the
// delivery of pushed events and the title bar's drag region (attribute
// "data-vorla-drag-region"). Every call carries `token`, which only this script knows.
std::string bridge_script(const std::string& token);

// Called in the page with the arguments `event` and `payload` (JSON text).
inline constexpr const char* DELIVER_EVENT_BODY =
    "const deliver = window.__vorlaShellDeliver;"
    "if (typeof deliver === 'function') deliver(event, payload);";

// Called in the page with `type`, `button`, `x`, `y`, `screenX`, `screenY`: a side button as
// a DOM mouse event at the pointer.
inline constexpr const char* SIDE_BUTTON_BODY =
    "const target = document.elementFromPoint(x, y) || document.documentElement;"
    "if (target) target.dispatchEvent(new MouseEvent(type, {bubbles: true, cancelable: true,"
    " composed: true, view: window, detail: 1, button: button,"
    " buttons: type === 'mousedown' ? (button === 3 ? 8 : 16) : 0,"
    " clientX: x, clientY: y, screenX: screenX, screenY: screenY}));";

}  // namespace vorla::platform
