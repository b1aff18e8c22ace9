#pragma once

// A teacher's launch options, as the command line gives them (core/commandline.h). Start-up
// applies the scale; the window takes the rest.
namespace gradola {

struct LaunchOptions {
    enum class Scale {
        Default, // as the system and QT_SCALE_FACTOR have it
        Factor,  // `factor` times as big, 1 to 4
        Fit,     // the largest factor at which the whole framed window fits the screen's work area
    };
    Scale scale = Scale::Default;
    double factor = 1;
    bool fullscreen = false; // the game fills the screen, drawn as large as fits, centred
    bool mute = false;       // no sound and no sound device; each cue's time is still waited
    bool noQuit = false;     // C, Alt+C and "Chiudi" do not close the game; the system's close does
};

} // namespace gradola
