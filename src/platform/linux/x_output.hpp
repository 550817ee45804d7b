#pragma once
// Synthetic input through the XTest extension. Each calling thread has its own X
// connection, opened at its first event and closed when the thread ends; every event is
// followed by XSync, so it has reached the server (and any error has come back) before the
// call returns. Kept free of Xlib's headers, whose macros clash with ours.

namespace vorla::platform::xtest {

// False when the event did not go out: no X server, no XTest, the server answered with an
// error, or the connection broke (the X server ended): never the end of the process. A
// failed or broken connection is opened again at the next call.
bool send_key(unsigned x_keycode, bool down);
bool send_button(unsigned x_button, bool down);

// Releases every key and button that the X server's XTest devices hold, on a connection of
// its own: what this or any other client pressed through XTest and left down. The state of
// real devices is never touched. False without an X server, XTest or XInput.
bool release_held();

}  // namespace vorla::platform::xtest
