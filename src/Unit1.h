#pragma once

// The main window, Form1, the whole user interface and the whole store of the game's state, and
// the design's handlers and routines. docs/design.md says how the program is put together.

#include "core/launchoptions.h"
#include "ui_Unit1.h"

#include <QScrollArea>

#include <cstdint>

class TMediaPlayer;
class Turn;
class TurnClock;

class TForm1 : public QScrollArea, public Ui::TForm1 {
    Q_OBJECT

public:
    explicit TForm1(const gradola::LaunchOptions &options = {}, QWidget *parent = nullptr);
    ~TForm1() override;

    TMediaPlayer *MediaPlayer1 = nullptr;

    // The turn a number click runs, which drops the window's input meanwhile.
    Turn *turn() const { return m_turn; }

    // The number button that carries n, 0 <= n <= 20.
    QPushButton *numberButton(int n) const;

    // Whether the window has been closed since it was made.
    bool closed() const { return m_closed; }

    void FormCreate();
    void Button1Click();
    void Button2Click();
    void Button3Click();
    void Button4Click();
    void Button5Click();
    void Button6Click();
    void Button7Click();
    void Button8Click();
    void Button9Click();
    void Button10Click();
    void Button11Click();
    void Button12Click();
    void Button13Click();
    void Button14Click();
    void Button15Click();
    void Button16Click();
    void RadioButton1Click();
    void RadioButton2Click();
    void BitBtn2Click();
    void Button17Click();
    void Button18Click();
    void Button19Click();
    void Button20Click();
    void Button21Click();
    void BitBtn3Click();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void applyDesign();
    void bindHandlers();
    void centreOnScreen();
    void showFullScreenGame();

    gradola::LaunchOptions m_options;
    Turn *m_turn = nullptr;
    bool m_closed = false;
};

// The single main window; set before its creation handler runs.
extern TForm1 *Form1;

// The game from its window's creation to its close, once QApplication exists; returns the exit
// status. A close asked for while the window is being made (C pressed the moment it appears)
// ends the game there: the event loop has not started then, so nothing would end it later.
int runGame(const gradola::LaunchOptions &options);

// Draws the next exercise from the highest number in Edit5 and the checked mode. A highest
// number outside 0..20 is first written back into Edit5 as 20 or 0, which runs BitBtn3Click
// nested. Throws ConversionError when Edit5 does not hold an integer.
void NewExercise(std::int32_t &start, std::int32_t &steps);

// Shows an exercise: the start in Edit1, the number of steps without its sign in Edit4. The words
// and the mark of a cue about the exercise before go.
void showExercise(std::int32_t start, std::int32_t steps);

// Hides the words of the last cue (Caption1) and the mark on a wrong start (Mark1).
void clearCueFeedback();

// Draws the next exercise with NewExercise and shows it.
void drawAndShowExercise();

// Handles a click on the number button that carries `clicked` ("0" to "20"): in phase 1 it checks
// the start; in phase 2 it judges the arrival, gives the feedback, counts the answer and draws
// the next exercise. Every cue's words are on the screen before it is heard: "Riprova!" with a
// mark on a wrong start, both until the next click; "Bene!" and "No" as long as their faces.
// Clicks and keys made while it runs are dropped, so none is judged against an exercise the child
// has not seen; a request to close is carried out when it has returned.
void NumberClicked(const QString &clicked);

// Puts a clock in place for the waits of a turn, the cues' too; nullptr restores real time.
void setTurnClock(TurnClock *clock);

// Plays a cue file from the program's folder and returns when it has been heard to its end.
void PlayWave(const QString &name);

// Handles the pending messages, then puts every pending change of the window on the screen at
// once (Turn::showNow). During a turn, the clicks and keys among those messages are dropped.
void processMessages();

// The standard error box: modal, with the error icon, one OK button and the application title.
void showErrorBox(const QString &message);
