#pragma once

// A window ready to play given exercises, with a clock that records the waits of a turn instead
// of spending them. Cues play for real.

#include "formfixture.h"

#include "audio/TMediaPlayer.h"
#include "platform/soundoutput.h"
#include "turnclock.h"

#include <functional>

class RecordingClock : public TurnClock {
public:
    struct Wait {
        int milliseconds;
        int turtleLeft; // where the turtle stands while the window waits
    };

    void sleep(std::chrono::milliseconds duration) override
    {
        waits.append({int(duration.count()), Form1->Image7->x()});
        if (onWait)
            onWait();
    }

    QList<int> walk() const
    {
        QList<int> lefts;
        for (const Wait &wait : waits)
            if (wait.milliseconds == 250)
                lefts << wait.turtleLeft;
        return lefts;
    }

    QList<Wait> waits;
    std::function<void()> onWait;
};

// An output that plays nothing: it counts the cues it is given, and runs `whilePlaying` while a
// cue would be heard. For tests of the turn's logic, where real cues would only cost time.
class SilentOutput : public gradola::SoundOutput {
public:
    void prepare(const QString &) override {}
    void play(std::shared_ptr<const gradola::Sound>) override { ++plays; }
    bool waitUntilHeard(Clock::time_point) override
    {
        if (whilePlaying)
            whilePlaying();
        return false; // nothing was heard, so nothing keeps the caller for the cue's length
    }
    void stop(const gradola::Sound *) noexcept override {}

    int plays = 0;
    std::function<void()> whilePlaying;
};

class TurnFixture {
public:
    explicit TurnFixture(const gradola::LaunchOptions &options = {})
        : form(createForm(options))
    {
        setTurnClock(&clock);
    }
    ~TurnFixture() { setTurnClock(nullptr); }

    // Puts the exercise in view, in phase 1.
    void setExercise(bool backward, int start, int steps)
    {
        (backward ? form->RadioButton2 : form->RadioButton1)->setChecked(true);
        showExercise(start, steps);
    }

    QPushButton *button(int n) const
    {
        return form->findChild<QPushButton *>(QStringLiteral("Button%1").arg(n + 1));
    }

    // Clicks the number and returns the cue it played, or an empty text.
    QString click(int n)
    {
        form->MediaPlayer1->setFileName(QString());
        button(n)->click();
        return form->MediaPlayer1->FileName();
    }

    bool inPhaseTwo() const { return !form->Edit4->isHidden(); }

    std::unique_ptr<TForm1> form;
    RecordingClock clock;
};
