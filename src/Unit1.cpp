#include "Unit1.h"

#include "audio/TMediaPlayer.h"
#include "core/errors.h"
#include "core/exercise.h"
#include "core/geometry.h"
#include "core/integerparse.h"
#include "core/screenfit.h"
#include "core/title.h"
#include "platform/soundoutput.h"
#include "platform/system.h"
#include "platform/window.h"
#include "screenscale.h"
#include "turn.h"
#include "widgets/readonlytext.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QScopeGuard>
#include <QScreen>
#include <QShortcut>
#include <QSignalBlocker>
#include <QWindow>

#include <cstdlib>
#include <memory>

using namespace gradola;

TForm1 *Form1 = nullptr;

namespace {

// The designed outer size of the window, frame and title bar included.
constexpr QSize designedFrameSize(748, 374);

// Runs a handler's body; an error that leaves it is shown in the standard error box and the
// rest of the body is skipped.
template <typename Body>
void guarded(Body &&body)
{
    try {
        body();
    } catch (const Error &error) {
        showErrorBox(error.message());
    } catch (const std::exception &error) {
        showErrorBox(QString::fromLocal8Bit(error.what()));
    } catch (...) {
        showErrorBox(QStringLiteral("Unknown error"));
    }
}

void setCaption(QLabel *label, const QString &text)
{
    label->setText(text);
    label->adjustSize(); // labels size themselves to their text
}

// Screen readers announce the main window as a window, not as the scroll area it is built on.
QAccessibleInterface *accessibleForm(const QString &className, QObject *object)
{
    if (className == QLatin1String("TForm1") && object && object->isWidgetType())
        return new QAccessibleWidget(static_cast<QWidget *>(object), QAccessible::Window);
    return nullptr;
}

} // namespace

TForm1::TForm1(const LaunchOptions &options, QWidget *parent)
    : QScrollArea(parent)
    , m_options(options)
{
    Form1 = this;
    static const bool factoryInstalled = (QAccessible::installFactory(accessibleForm), true);
    Q_UNUSED(factoryInstalled);
    installReadOnlyBoxAccessibility(); // before the boxes exist: an interface, once made, stays
    applyWindowStyle();                // before the controls exist, which it would polish again
    // Before the controls exist too: each is made in the design's face, not first in the system's
    // (which would be loaded for nothing) and then again in the design's.
    setFont(designFont());
    setupUi(this);
    // Muted, the cues keep their time in silence, and no sound device is ever opened.
    MediaPlayer1 = new TMediaPlayer(m_options.mute ? &SoundOutput::muted() : nullptr, this);
    MediaPlayer1->setObjectName(QStringLiteral("MediaPlayer1"));
    m_turn = new Turn(this, BitBtn1, Edit5, MediaPlayer1);
    applyDesign();
    bindHandlers();
    FormCreate();
}

TForm1::~TForm1()
{
    if (Form1 == this)
        Form1 = nullptr;
}

// Applies what the layout file cannot say: fonts in pixels, colours, icons and glyphs.
void TForm1::applyDesign()
{
    setWindowIcon(QIcon(QStringLiteral(":/pictures/icon.png")));
    viewport()->setBackgroundRole(QPalette::Window);

    const auto widgets = ClientArea->findChildren<QWidget *>();
    for (QWidget *widget : widgets) {
        const QVariant pixelSize = widget->property("fontPixelSize");
        if (pixelSize.isValid()) {
            QFont font = this->font();
            font.setPixelSize(pixelSize.toInt());
            font.setBold(widget->property("fontBold").toBool());
            widget->setFont(font);
        }
        QPalette palette = widget->palette();
        const QVariant text = widget->property("textColor");
        if (text.isValid()) {
            for (QPalette::ColorRole role :
                 {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
                palette.setColor(role, text.value<QColor>()); // in every group, disabled too
        }
        const QVariant background = widget->property("backgroundColor");
        if (background.isValid()) {
            for (QPalette::ColorRole role : {QPalette::Window, QPalette::Base})
                palette.setColor(role, background.value<QColor>());
            widget->setAutoFillBackground(true);
        } else if (qobject_cast<QLineEdit *>(widget)) {
            // A disabled edit box keeps the system's window colour behind its text.
            palette.setColor(QPalette::Disabled, QPalette::Base,
                             palette.color(QPalette::Active, QPalette::Base));
        }
        widget->setPalette(palette);

        if (auto *label = qobject_cast<QLabel *>(widget)) {
            // A stand-in face wider than the design's is condensed to the designed width, so
            // the title keeps clear of the boxes beside it.
            const int designedWidth = label->width();
            const int naturalWidth = label->sizeHint().width();
            if (naturalWidth > designedWidth) {
                QFont font = label->font();
                font.setStretch(100 * designedWidth / naturalWidth);
                label->setFont(font);
            }
            label->adjustSize();
        }
    }

    // Kept open for a lesson, "Chiudi" is shown disabled: neither it nor C nor Alt+C closes the
    // window, and Tab passes it by. The window's own close still does.
    BitBtn1->setEnabled(!m_options.noQuit);
    if (m_options.noQuit) {
        // Alt+C, the access key of "Chiudi", does nothing then: the highest-number box would
        // otherwise take it as a typed c.
        new QShortcut(QKeySequence(Qt::ALT | Qt::Key_C), this);
    }

    // The glyphs of the close, cancel and OK kinds of button.
    const auto glyph = [](const QString &name) {
        QIcon icon; // each size the glyph is made at, for screens of every scale
        for (const QString &suffix : {QString(), QStringLiteral("@2x"), QStringLiteral("@4x")})
            icon.addFile(QStringLiteral(":/pictures/%1%2.png").arg(name, suffix));
        return icon;
    };
    BitBtn1->setIcon(glyph(QStringLiteral("glyph-close")));
    BitBtn2->setIcon(glyph(QStringLiteral("glyph-cancel")));
    BitBtn3->setIcon(glyph(QStringLiteral("glyph-ok")));

    // Only the checked mode button is a tab stop; the arrow keys reach the other one.
    for (QRadioButton *radio : {RadioButton1, RadioButton2}) {
        radio->setFocusPolicy(radio->isChecked() ? Qt::StrongFocus : Qt::ClickFocus);
        connect(radio, &QRadioButton::toggled, radio, [radio](bool checked) {
            radio->setFocusPolicy(checked ? Qt::StrongFocus : Qt::ClickFocus);
        });
    }
}

// Binds every handler; runs after all initial values are set, so none runs during the build.
void TForm1::bindHandlers()
{
    using Handler = void (TForm1::*)();
    static constexpr Handler numberHandlers[] = {
        &TForm1::Button1Click,  &TForm1::Button2Click,  &TForm1::Button3Click,
        &TForm1::Button4Click,  &TForm1::Button5Click,  &TForm1::Button6Click,
        &TForm1::Button7Click,  &TForm1::Button8Click,  &TForm1::Button9Click,
        &TForm1::Button10Click, &TForm1::Button11Click, &TForm1::Button12Click,
        &TForm1::Button13Click, &TForm1::Button14Click, &TForm1::Button15Click,
        &TForm1::Button16Click, &TForm1::Button17Click, &TForm1::Button18Click,
        &TForm1::Button19Click, &TForm1::Button20Click, &TForm1::Button21Click,
    };
    for (int i = 0; i < 21; ++i)
        connect(numberButton(i), &QPushButton::clicked, this, numberHandlers[i]);

    connect(RadioButton1, &QRadioButton::toggled, this, [this](bool checked) {
        if (checked)
            RadioButton1Click();
    });
    connect(RadioButton2, &QRadioButton::toggled, this, [this](bool checked) {
        if (checked)
            RadioButton2Click();
    });
    connect(BitBtn2, &QPushButton::clicked, this, &TForm1::BitBtn2Click);
    connect(Edit5, &QLineEdit::textChanged, this, &TForm1::BitBtn3Click);
    connect(BitBtn3, &QPushButton::clicked, this, &TForm1::BitBtn3Click);
    connect(BitBtn1, &QPushButton::clicked, this, &QWidget::close);

    // Esc, without Shift, Ctrl or Alt, clicks "Azzera" from anywhere in the window.
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, BitBtn2, &QPushButton::click);

    // The arrow keys move the focus among a button's siblings.
    const auto buttons = ClientArea->findChildren<QAbstractButton *>();
    for (QAbstractButton *button : buttons)
        button->installEventFilter(this);
}

QPushButton *TForm1::numberButton(int n) const
{
    QPushButton *const buttons[] = {
        Button1,  Button2,  Button3,  Button4,  Button5,  Button6,  Button7,
        Button8,  Button9,  Button10, Button11, Button12, Button13, Button14,
        Button15, Button16, Button17, Button18, Button19, Button20, Button21,
    };
    return buttons[n];
}

void TForm1::centreOnScreen()
{
    if (m_options.scale == LaunchOptions::Scale::Fit) {
        // Fitted to the work area, the window is centred in it, its frame included (the frame is
        // the window system's and does not grow with the factor).
        const QRect area = screen()->availableGeometry();
        const double scale = launchScale();
        const QSize framed(designedWindowSize.width()
                               + int((frameAllowance.left() + frameAllowance.right()) / scale),
                           designedWindowSize.height()
                               + int((frameAllowance.top() + frameAllowance.bottom()) / scale));
        move(area.x() + std::max(0, (area.width() - framed.width()) / 2),
             area.y() + std::max(0, (area.height() - framed.height()) / 2));
        return;
    }
    const QRect screen = this->screen()->geometry();
    move(screen.x() + std::max(0, (screen.width() - designedFrameSize.width()) / 2),
         screen.y() + std::max(0, (screen.height() - designedFrameSize.height()) / 2));
}

// Full screen: the window covers the whole screen, with no frame, and the game stands in its
// middle on the window's own background colour.
void TForm1::showFullScreenGame()
{
    setAlignment(Qt::AlignCenter);
    setGeometry(screen()->geometry()); // where no window manager makes it so
    showFullScreen();
}

// Moves the focus from `from` to the next or previous control of the same parent that can take
// it, in tab order, wrapping around. A mode button that gets the focus this way is selected.
static void focusSibling(QWidget *from, bool forward)
{
    QList<QWidget *> siblings;
    QWidget *widget = from;
    do {
        if (widget->parentWidget() == from->parentWidget() && widget->isVisible()
            && widget->isEnabled() && widget->focusPolicy() != Qt::NoFocus)
            siblings.append(widget);
        widget = widget->nextInFocusChain();
    } while (widget != from);
    if (siblings.size() < 2)
        return;
    QWidget *target = forward ? siblings.at(1) : siblings.last();
    target->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    if (auto *radio = qobject_cast<QRadioButton *>(target))
        radio->setChecked(true);
}

bool TForm1::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->modifiers() & ~Qt::KeypadModifier)
            return false;
        switch (key->key()) {
        case Qt::Key_Right:
        case Qt::Key_Down:
            focusSibling(static_cast<QWidget *>(watched), true);
            return true;
        case Qt::Key_Left:
        case Qt::Key_Up:
            focusSibling(static_cast<QWidget *>(watched), false);
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // Enter clicks a focused push button; on a mode button it does nothing.
            return qobject_cast<QRadioButton *>(watched) != nullptr;
        default:
            break;
        }
    }
    return QScrollArea::eventFilter(watched, event);
}

// A plain C, with or without Shift, clicks "&Chiudi" from every control that takes no
// characters, that is from everywhere but the highest-number box, which consumes the key itself.
void TForm1::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_C
        && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
        BitBtn1->click();
        return;
    }
    QScrollArea::keyPressEvent(event);
}

// A close request during a turn leaves the window open until the turn has ended.
void TForm1::closeEvent(QCloseEvent *event)
{
    if (m_turn->running()) {
        m_turn->requestClose();
        event->ignore();
        return;
    }
    QScrollArea::closeEvent(event);
    m_closed = event->isAccepted();
}

int runGame(const gradola::LaunchOptions &options)
{
    applyLaunchScale(options); // before the window: it is drawn at its size from the start
    // Not in this frame: in a browser exec() hands the page back to the browser at once, and the
    // stack that held this frame goes to the next call while the window lives on.
    const auto form = std::make_unique<TForm1>(options);
    if (form->closed())
        return 0;
    form->show();
    followScreenSize(options, form.get());
    mirrorWindowTexts(form.get());
    return QApplication::exec();
}

void TForm1::FormCreate()
{
    guarded([this] {
        std::int32_t start = 0;
        std::int32_t steps = 0;
        NewExercise(start, steps);
        if (m_options.fullscreen) {
            showFullScreenGame();
        } else {
            centreOnScreen();
            show();
        }
        showExercise(start, steps);
        processMessages();
    });
}

// Runs one number click from start to end, its error box included.
static void takeTurn(const QString &clicked)
{
    Form1->turn()->run([&] { guarded([&] { NumberClicked(clicked); }); });
}

// The number buttons: the button that carries i passes the text of i.
void TForm1::Button1Click() { takeTurn(QStringLiteral("0")); }
void TForm1::Button2Click() { takeTurn(QStringLiteral("1")); }
void TForm1::Button3Click() { takeTurn(QStringLiteral("2")); }
void TForm1::Button4Click() { takeTurn(QStringLiteral("3")); }
void TForm1::Button5Click() { takeTurn(QStringLiteral("4")); }
void TForm1::Button6Click() { takeTurn(QStringLiteral("5")); }
void TForm1::Button7Click() { takeTurn(QStringLiteral("6")); }
void TForm1::Button8Click() { takeTurn(QStringLiteral("7")); }
void TForm1::Button9Click() { takeTurn(QStringLiteral("8")); }
void TForm1::Button10Click() { takeTurn(QStringLiteral("9")); }
void TForm1::Button11Click() { takeTurn(QStringLiteral("10")); }
void TForm1::Button12Click() { takeTurn(QStringLiteral("11")); }
void TForm1::Button13Click() { takeTurn(QStringLiteral("12")); }
void TForm1::Button14Click() { takeTurn(QStringLiteral("13")); }
void TForm1::Button15Click() { takeTurn(QStringLiteral("14")); }
void TForm1::Button16Click() { takeTurn(QStringLiteral("15")); }
void TForm1::Button17Click() { takeTurn(QStringLiteral("16")); }
void TForm1::Button18Click() { takeTurn(QStringLiteral("17")); }
void TForm1::Button19Click() { takeTurn(QStringLiteral("18")); }
void TForm1::Button20Click() { takeTurn(QStringLiteral("19")); }
void TForm1::Button21Click() { takeTurn(QStringLiteral("20")); }

// A mode was chosen: the direction label takes its name and an exercise in that mode follows.
// The phase stays as it is.
static void chooseMode(const QString &direction)
{
    if (Form1->turn()->running()) {
        // A mode chosen with no input event (an assistive tool) during a turn: the choice goes
        // back to the mode the turn runs in, which the direction label shows.
        const QSignalBlocker forward(Form1->RadioButton1), backward(Form1->RadioButton2);
        (Form1->Label4->text() == u"INDIETRO" ? Form1->RadioButton2 : Form1->RadioButton1)
            ->setChecked(true);
        return;
    }
    guarded([&] {
        setCaption(Form1->Label4, direction);
        drawAndShowExercise();
        processMessages();
    });
}

void TForm1::RadioButton1Click() { chooseMode(QStringLiteral("AVANTI")); }
void TForm1::RadioButton2Click() { chooseMode(QStringLiteral("INDIETRO")); }

void TForm1::BitBtn2Click()
{
    if (m_turn->running())
        return; // a click that reached the button without an input event (an assistive tool)
    Edit2->setText(QStringLiteral("0"));
    Edit3->setText(QStringLiteral("0"));
}

// Runs at every change of Edit5's text: fits the line to the highest number and draws an
// exercise for it. A text that is not a number changes nothing, silently.
void TForm1::BitBtn3Click()
{
    if (m_turn->running() && Edit5->text() != m_turn->highestNumber()) {
        // A text set with no input event (an assistive tool) during a turn: the box goes back
        // to the highest number the turn runs with, and the line and the exercise stay.
        const QSignalBlocker quiet(Edit5);
        Edit5->setText(m_turn->highestNumber());
        return;
    }
    try {
        const std::int32_t typed = parseInteger(Edit5->text());
        if (typed != clampHighestNumber(typed))
            Edit5->setText(QString::number(clampHighestNumber(typed))); // runs this handler nested
        const int max = parseInteger(Edit5->text());
        Image3->move(arrowheadLeft(max), Image3->y());
        Panel1->resize(linePanelWidth(max), Panel1->height());
        drawAndShowExercise();
    } catch (...) {
    }
}

void NewExercise(std::int32_t &start, std::int32_t &steps)
{
    const std::int32_t typed = parseInteger(Form1->Edit5->text());
    const int max = clampHighestNumber(typed);
    if (max != typed) {
        if (Form1->turn()->running())
            Form1->turn()->setHighestNumber(QString::number(max)); // the turn's correction stands
        Form1->Edit5->setText(QString::number(max));               // runs BitBtn3Click nested
    }
    const Direction direction =
        Form1->RadioButton1->isChecked() ? Direction::Forward : Direction::Backward;
    std::mt19937 generator = clockSeededGenerator();
    const Exercise exercise = drawExercise(max, direction, generator);
    start = exercise.start;
    steps = exercise.steps;
}

void showExercise(std::int32_t start, std::int32_t steps)
{
    clearCueFeedback();
    Form1->Edit1->setText(QString::number(start));
    Form1->Edit4->setText(QString::number(std::abs(steps)));
}

void clearCueFeedback()
{
    Form1->Caption1->setText({});
    Form1->Mark1->hide();
}

namespace {

void moveLeft(QWidget *widget, int left) { widget->move(left, widget->y()); }

// The walk of the turtle from the start to the arrival, both included: after each hop it waits
// and lets the window show where the turtle is.
void walk(int from, int to)
{
    const int step = to >= from ? 1 : -1;
    for (int i = from;; i += step) {
        moveLeft(Form1->Image7, slotLeft(i));
        Form1->turn()->waitAfterHop();
        processMessages();
        if (i == to)
            break;
    }
}

void addOne(QLineEdit *counter)
{
    counter->setText(QString::number(std::int64_t(parseInteger(counter->text())) + 1));
}

} // namespace

void NumberClicked(const QString &clicked)
{
    TForm1 *form = Form1;
    // The words and the mark of the last cue go as this click is judged.
    clearCueFeedback();
    if (form->Edit4->isHidden()) {
        // Phase 1: finding the start. A wrong start is marked and answered in words, on the
        // screen before the cue is heard.
        if (clicked != form->Edit1->text()) {
            bool number = false;
            const int n = clicked.toInt(&number);
            if (number && n >= 0 && n <= 20)
                form->Mark1->markWidget(form->numberButton(n));
            form->Caption1->setText(QStringLiteral("Riprova!"));
            processMessages();
            PlayWave(QStringLiteral("riprova.wav"));
            return;
        }
        const int n = parseInteger(clicked);
        moveLeft(form->Image5, slotLeft(n));
        form->Image7->show();
        moveLeft(form->Image7, slotLeft(n));
        form->Image5->show();
        form->Label4->show();
        form->Edit4->show();
        return;
    }

    // Phase 2: judging the arrival. Input is dropped while the turn runs, so the start and the
    // mode read here hold for the whole walk.
    std::int64_t steps = parseInteger(form->Edit4->text());
    if (form->RadioButton2->isChecked())
        steps = -steps;
    const std::int64_t start = parseInteger(form->Edit1->text());
    const int arrival = parseInteger(clicked);
    if (start + steps == arrival) {
        moveLeft(form->Image6, slotLeft(arrival));
        form->Image6->show();
        walk(int(start), arrival);
        form->Image1->show();
        form->Image2->hide();
        form->Caption1->setText(QStringLiteral("Bene!"));
        processMessages();
        PlayWave(QStringLiteral("bene.wav"));
        addOne(form->Edit2);
        form->turn()->waitAfterRightAnswer();
    } else {
        form->Image1->hide();
        form->Image2->show();
        form->Caption1->setText(QStringLiteral("No"));
        processMessages();
        PlayWave(QStringLiteral("male.wav"));
        addOne(form->Edit3);
    }

    for (QWidget *widget :
         std::initializer_list<QWidget *>{form->Label4, form->Edit4, form->Image5, form->Image6,
                                          form->Image7, form->Image1, form->Image2})
        widget->hide();
    form->Caption1->setText({}); // its words go with the face they speak for
    drawAndShowExercise();
}

void drawAndShowExercise()
{
    std::int32_t start = 0;
    std::int32_t steps = 0;
    NewExercise(start, steps);
    showExercise(start, steps);
}

void setTurnClock(TurnClock *clock) { Form1->turn()->setClock(clock); }

void PlayWave(const QString &name)
{
    makeProgramFolderCurrent();
    TMediaPlayer *player = Form1->MediaPlayer1;
    player->setFileName(name);
    player->setAutoRewind(true);
    const auto closeAtEnd = qScopeGuard([player] { player->Close(); });
    player->Open();
    player->setWait(true);
    player->Play();
}

void processMessages()
{
    if (Form1)
        Form1->turn()->showNow();
    else
        QCoreApplication::processEvents();
}

void showErrorBox(const QString &message)
{
    QMessageBox box(QMessageBox::Critical,
                    applicationTitle(QCoreApplication::applicationFilePath()),
                    withFullStop(message), QMessageBox::Ok, Form1);
    box.exec();
}
