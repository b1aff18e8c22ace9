#pragma once

namespace gradola {

// Whether the system always has a desktop to show windows on, whatever the environment names:
// true on Windows; false on Linux, where an X display or a Wayland compositor must be named.
bool systemHasDesktop();

} // namespace gradola
