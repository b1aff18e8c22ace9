// Changes the resolution of the primary display, as Windows' display settings do, for a test
// that changes the screen under the game: the system then tells every window of the change.
//
// Usage: displaymode WIDTH HEIGHT
// Exit status 0 when the display has the new resolution, 1 when it was refused, 2 on bad usage.

#include <windows.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char *argv[])
{
    const long width = argc == 3 ? std::strtol(argv[1], nullptr, 10) : 0;
    const long height = argc == 3 ? std::strtol(argv[2], nullptr, 10) : 0;
    if (width <= 0 || height <= 0) {
        std::fprintf(stderr, "usage: displaymode WIDTH HEIGHT\n");
        return 2;
    }
    DEVMODEW mode{};
    mode.dmSize = sizeof(mode);
    mode.dmPelsWidth = DWORD(width);
    mode.dmPelsHeight = DWORD(height);
    mode.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT;
    const LONG changed = ChangeDisplaySettingsExW(nullptr, &mode, nullptr, 0, nullptr);
    if (changed != DISP_CHANGE_SUCCESSFUL) {
        std::fprintf(stderr, "displaymode: %ldx%ld refused (%ld)\n", width, height, changed);
        return 1;
    }
    return 0;
}
