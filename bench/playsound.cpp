// The floor for bench/cues-wine.py: the system's own simplest way to play a sound file to its
// end, PlaySound with SND_FILENAME | SND_SYNC. For each cue named on a line of the standard
// input (a file in the current folder) it writes "played NAME" the moment PlaySound returns (or
// "error NAME: PlaySound failed"). No Qt: winmm alone.
#include <windows.h>

#include <mmsystem.h> // after windows.h, which it builds on

#include <cstdio>
#include <cstring>
#include <string>

int main()
{
    char line[MAX_PATH];
    while (std::fgets(line, sizeof line, stdin)) {
        line[std::strcspn(line, "\r\n")] = '\0';
        wchar_t name[MAX_PATH];
        if (MultiByteToWideChar(CP_UTF8, 0, line, -1, name, MAX_PATH) == 0
            || !PlaySoundW(name, nullptr, SND_FILENAME | SND_SYNC))
            std::printf("error %s: PlaySound failed\n", line);
        else
            std::printf("played %s\n", line);
        std::fflush(stdout);
    }
    return 0;
}
