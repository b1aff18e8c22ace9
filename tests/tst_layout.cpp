/*
 * Compares the form built by createForm() with a table of the designed window: parents, positions,
 * visibility, texts, fonts and colours. The same table limits how large the labels may grow, while
 * textRoom() measures whether other captions fit with the font actually in use. Further tests
 * cover the names given to screen readers and the scroll bars that appear when the window is
 * smaller than its content. Every test row works on a new form, so resizing in one cannot affect
 * another.
 */
#include "formfixture.h"

#include "widgets/TImage.h"

#include <QAccessible>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGroupBox>
#include <QScrollBar>
#include <QStyleOptionButton>
#include <QTest>

namespace {

// One expected widget, found by its object name. Fields left empty are not checked, so a row
// states only what the design fixes.
struct Design {
    const char *name;
    const char *parent;
    // Relative to the parent, so BitBtn2 at 8, 88 is counted from the corner of Panel2, not of the
    // window.
    QRect geometry;
    bool visible;
    // A null string skips the text check, as for Edit1 and Label3. An empty but non-null string
    // would demand an empty text.
    QString text;
    int fontPixelSize; // 0: the window's font, 11 px
    // Compared only when fontPixelSize is nonzero; in rows that use the window's font it has no
    // effect.
    bool bold;
    QColor textColor;  // invalid: the style's
    QColor background; // invalid: the style's
};

// These stay above the table that copies them, because objects at namespace scope in one file are
// initialised in the order they are written.
const QColor maroon(128, 0, 0), teal(0, 128, 128), grey(128, 128, 128), blue(0, 0, 255),
    red(255, 0, 0), aqua(0, 255, 255), yellow(255, 255, 0), black(0, 0, 0);

// The designed window. Labels size themselves to their text; for them the size is the room
// the text must fit in.
const Design designs[] = {
    {"Label1", "ClientArea", {152, 64, 94, 20}, true, "PARTENZA", 16, true, maroon, {}},
    {"Image3", "ClientArea", {689, 175, 41, 73}, true, {}, 0, false, {}, {}},
    {"Label2",
     "ClientArea",
     {128, 0, 342, 24},
     true,
     "MOVIMENTI SULLA GRADOLA DEI NUMERI",
     19,
     false,
     teal,
     {}},
    {"Label3", "ClientArea", {8, 328, 151, 13}, true, {}, 11, false, grey, {}},
    {"Image4", "ClientArea", {8, 8, 83, 119}, true, {}, 0, false, {}, {}},
    {"Image5", "ClientArea", {112, 240, 25, 65}, false, {}, 0, false, {}, {}},
    {"Image6", "ClientArea", {304, 240, 25, 65}, false, {}, 0, false, {}, {}},
    {"Label4", "ClientArea", {152, 104, 65, 20}, false, "AVANTI", 16, true, blue, {}},
    {"Label5", "ClientArea", {584, 328, 75, 13}, true, {}, 11, false, grey, {}},
    {"Image7", "ClientArea", {16, 168, 24, 20}, false, {}, 0, false, {}, {}},
    {"Panel1", "ClientArea", {8, 192, 681, 41}, true, {}, 0, false, {}, red},
    {"Edit1", "ClientArea", {256, 56, 81, 32}, true, {}, 19, true, black, {}},
    {"Panel2", "ClientArea", {624, 16, 113, 121}, true, {}, 0, false, {}, {}},
    {"Image1", "Panel2", {40, 8, 33, 33}, false, {}, 0, false, {}, {}},
    {"Image2", "Panel2", {40, 8, 33, 33}, false, {}, 0, false, {}, {}},
    {"Edit2", "Panel2", {8, 56, 41, 24}, true, "0", 13, true, black, aqua},
    {"Edit3", "Panel2", {64, 56, 41, 24}, true, "0", 13, true, black, red},
    {"BitBtn2", "Panel2", {8, 88, 97, 25}, true, "Azzera", 0, false, {}, {}},
    {"BitBtn1", "ClientArea", {672, 312, 65, 33}, true, "&Chiudi", 0, false, {}, {}},
    {"GroupBox1", "ClientArea", {512, 64, 105, 73}, true, "Operazione", 0, false, {}, {}},
    {"RadioButton1", "GroupBox1", {16, 24, 81, 17}, true, "AVANTI", 0, false, {}, {}},
    {"RadioButton2", "GroupBox1", {16, 48, 81, 17}, true, "INDIETRO", 0, false, {}, {}},
    {"Edit4", "ClientArea", {256, 96, 81, 32}, false, {}, 19, true, black, {}},
    {"GroupBox2",
     "ClientArea",
     {512, 8, 105, 49},
     true,
     QString::fromUtf8("Numero più alto"),
     0,
     false,
     {},
     {}},
    {"Edit5", "GroupBox2", {24, 16, 57, 24}, true, "20", 13, false, black, yellow},
    {"BitBtn3", "GroupBox2", {88, 16, 25, 25}, false, "OK", 0, false, {}, {}},
};

// Gives the raw text, including the ampersand that marks an access key, so that Chiudi compares
// equal to the table's "&Chiudi". Widgets of other kinds, such as images and panels, give a null
// string.
QString textOf(const QWidget *widget)
{
    if (auto *label = qobject_cast<const QLabel *>(widget))
        return label->text();
    if (auto *button = qobject_cast<const QAbstractButton *>(widget))
        return button->text();
    if (auto *edit = qobject_cast<const QLineEdit *>(widget))
        return edit->text();
    if (auto *box = qobject_cast<const QGroupBox *>(widget))
        return box->title();
    return {};
}

// The width the widget's text needs, and the width its control gives it.
std::pair<int, int> textRoom(QWidget *widget)
{
    const QFontMetrics metrics(widget->font());
    QStyle *style = widget->style();
    QString text = textOf(widget);
    // The access key mark is not drawn as a character, so counting it would overstate the width
    // needed.
    text.remove(u'&');
    const int needed = metrics.horizontalAdvance(text);
    // The style knows how much the round indicator and its gap take; what is left beside them is
    // the room for the caption.
    if (auto *radio = qobject_cast<QRadioButton *>(widget)) {
        QStyleOptionButton option;
        option.initFrom(radio);
        return {needed,
                style->subElementRect(QStyle::SE_RadioButtonContents, &option, radio).width()};
    }
    if (auto *button = qobject_cast<QPushButton *>(widget)) {
        QStyleOptionButton option;
        option.initFrom(button);
        const QRect contents =
            style->subElementRect(QStyle::SE_PushButtonContents, &option, button);
        // An icon shares the contents with the caption, so its width and a gap of 4 pixels are
        // added to the need. A button without an icon needs its text alone.
        const int icon = button->icon().isNull() ? 0 : button->iconSize().width() + 4;
        return {needed + icon, contents.width()};
    }
    // Takes 8 pixels off at each end for the frame: GroupBox1, 105 wide, has 89 for its title.
    if (auto *box = qobject_cast<QGroupBox *>(widget))
        return {needed, box->width() - 2 * 8};
    // Measured with two digits instead of the current content, because the text changes during
    // play and may be empty now. Edit2, 41 wide, leaves 33 after 4 pixels on each side.
    if (auto *edit = qobject_cast<QLineEdit *>(widget))
        return {metrics.horizontalAdvance(QStringLiteral("88")), edit->width() - 2 * 4};
    // For a label that has sized itself to its text both numbers agree, so this alone proves
    // little; captionsFitTheirControls() also holds labels to their size in the table.
    return {widget->sizeHint().width(), widget->width()};
}

} // namespace

class Layout : public QObject {
    Q_OBJECT

private slots:
    void init() { m_form = createForm(); }
    void cleanup() { m_form.reset(); }

    void window();
    void components_data();
    void components();
    void numberButtons();
    void captionsFitTheirControls_data();
    void captionsFitTheirControls();
    void everyControlHasAnItalianName();
    void scrollBarsAppearBelowTheDesignedExtent_data();
    void scrollBarsAppearBelowTheDesignedExtent();

private:
    std::unique_ptr<TForm1> m_form;
};

void Layout::window()
{
    QCOMPARE(m_form->windowTitle(), QStringLiteral("Gradola"));
    // The extent is set by the outermost controls: BitBtn1 ends at 672 + 65 = 737 across and 312 +
    // 33 = 345 down.
    QCOMPARE(m_form->ClientArea->size(), QSize(737, 345));
    QVERIFY(!m_form->windowIcon().isNull());
    QVERIFY(m_form->windowIcon().availableSizes().contains(QSize(32, 32)));
    // The design's face, or one that stands in for it, drawn at 11 pixels whatever the scale: an
    // outline face, never a bitmap face of a few fixed sizes.
    const QFontInfo drawn(m_form->font());
    // QFontInfo describes the font really chosen, whereas QFont would merely repeat what was asked
    // for.
    QCOMPARE(drawn.pixelSize(), 11);
    const QStringList faces = {
        QStringLiteral("Microsoft Sans Serif"),  QStringLiteral("Tahoma"),
        QStringLiteral("DejaVu Sans Condensed"), QStringLiteral("DejaVu Sans"),
        QStringLiteral("Liberation Sans"),       QStringLiteral("Arial")};
    QVERIFY2(faces.contains(drawn.family()), qPrintable(drawn.family()));
    QVERIFY2(QFontDatabase::isSmoothlyScalable(drawn.family(), drawn.styleName()),
             qPrintable(drawn.family() + QStringLiteral(" is a bitmap face")));
    // QRect::right() is the last pixel inside, one less than left plus width. BitBtn1 ends at 736
    // and its bottom at 344, so strict comparisons are right for 737 and 345.
    QVERIFY(m_form->ClientArea->childrenRect().right() < 737);
    QVERIFY(m_form->ClientArea->childrenRect().bottom() < 345);
}

void Layout::components_data()
{
    QTest::addColumn<int>("row");
    // Rows carry an index into the table, which spares registering Design as a type that Qt Test
    // can store. The widget's name labels the row in the output.
    for (int i = 0; i < int(std::size(designs)); ++i)
        QTest::newRow(designs[i].name) << i;
}

void Layout::components()
{
    QFETCH(int, row);
    const Design &design = designs[row];
    auto *widget = m_form->findChild<QWidget *>(QLatin1String(design.name));
    QVERIFY(widget);
    QCOMPARE(widget->parentWidget()->objectName(), QLatin1String(design.parent));
    // isVisible() is true only if all ancestors are visible too, so the form must already be shown
    // when this runs.
    QCOMPARE(widget->isVisible(), design.visible);

    // Labels must match the design's corner exactly but not its size, which depends on the font;
    // they are compared with their own size hint instead.
    if (auto *label = qobject_cast<QLabel *>(widget)) {
        QCOMPARE(label->pos(), design.geometry.topLeft());
        QCOMPARE(label->size(), label->sizeHint()); // sized to its text
    } else {
        QCOMPARE(widget->geometry(), design.geometry);
    }
    if (!design.text.isNull())
        QCOMPARE(textOf(widget), design.text);
    if (design.fontPixelSize) {
        QCOMPARE(QFontInfo(widget->font()).pixelSize(), design.fontPixelSize);
        QCOMPARE(widget->font().bold(), design.bold);
    }
    if (design.textColor.isValid()) {
        // A line edit draws with the Text and Base roles, other widgets with WindowText and
        // Window. Reading the wrong pair would compare colours that never reach the screen.
        const QPalette::ColorRole role =
            qobject_cast<QLineEdit *>(widget) ? QPalette::Text : QPalette::WindowText;
        QCOMPARE(widget->palette().color(QPalette::Active, role), design.textColor);
        // The disabled colours are set separately in a palette; without them a disabled control
        // would fall back to the style's grey text.
        QCOMPARE(widget->palette().color(QPalette::Disabled, role), design.textColor);
    }
    if (design.background.isValid()) {
        const QPalette::ColorRole role =
            qobject_cast<QLineEdit *>(widget) ? QPalette::Base : QPalette::Window;
        QCOMPARE(widget->palette().color(QPalette::Disabled, role), design.background);
        // A plain widget paints its Window colour only when it fills its own background, so a
        // correct palette is not enough for Panel1. Line edits paint their base themselves.
        QVERIFY(widget->autoFillBackground() || qobject_cast<QLineEdit *>(widget));
    }
}

void Layout::numberButtons()
{
    // Names run one ahead of the captions: Button1 shows 0 and Button21 shows 20. With a step of
    // 32 pixels the last one starts at 8 + 640 = 648 and ends at 673, leaving 8 pixels inside the
    // panel, which is 681 wide.
    for (int i = 0; i <= 20; ++i) {
        auto *button = m_form->findChild<QPushButton *>(QStringLiteral("Button%1").arg(i + 1));
        QVERIFY(button);
        QCOMPARE(button->parentWidget(), m_form->Panel1);
        QCOMPARE(button->geometry(), QRect(8 + 32 * i, 8, 25, 25));
        QCOMPARE(button->text(), QString::number(i));
        QVERIFY(button->isVisible());
    }
}

// Button21 represents the number buttons, since its caption has two digits. Label4 gets one more
// check for its longer caption, which must end before Edit4: from 152 to 256 there are 104 pixels.
void Layout::captionsFitTheirControls_data()
{
    QTest::addColumn<QString>("name");
    for (const char *name : {"Label1", "Label2", "Label3", "Label4", "Label5", "Edit1", "Edit2",
                             "Edit3", "Edit4", "Edit5", "BitBtn1", "BitBtn2", "GroupBox1",
                             "GroupBox2", "RadioButton1", "RadioButton2", "Button21"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

// The stand-in for the designed face must not make any caption overflow its control.
void Layout::captionsFitTheirControls()
{
    QFETCH(QString, name);
    auto *widget = m_form->findChild<QWidget *>(name);
    QVERIFY(widget);
    const auto [needed, room] = textRoom(widget);
    QVERIFY2(needed <= room, qPrintable(QStringLiteral("needs %1, has %2").arg(needed).arg(room)));
    if (auto *label = qobject_cast<QLabel *>(widget)) {
        // The search result is dereferenced without a test for the end, so every label named in
        // the data function needs a row in the table.
        const Design &design =
            *std::find_if(std::begin(designs), std::end(designs),
                          [&](const Design &d) { return name == QLatin1String(d.name); });
        // This is the real limit for a label: its width follows its text, so a wider font would
        // make it grow over its neighbours instead of cutting the text.
        QVERIFY2(label->width() <= design.geometry.width(),
                 qPrintable(QString::number(label->width())));
        QVERIFY2(label->height() <= design.geometry.height(),
                 qPrintable(QString::number(label->height())));
    }
    // The direction label must also hold its other caption.
    if (name == QLatin1String("Label4"))
        QVERIFY(QFontMetrics(widget->font()).horizontalAdvance(QStringLiteral("INDIETRO"))
                <= m_form->Edit4->x() - widget->x());
}

// A screen reader finds every control by an Italian name.
void Layout::everyControlHasAnItalianName()
{
    // A flat list of pairs, object name first and spoken name second, which is why the loop moves
    // on by two. An entry added without its partner would shift all later pairs.
    const QStringList expected = {"Button8", "numero 7",
                                  "Edit1",   "partenza",
                                  "Edit4",   "passi",
                                  "Edit2",   "risposte giuste",
                                  "Edit3",   "risposte sbagliate",
                                  "Edit5",   QString::fromUtf8("numero più alto"),
                                  "Image7",  "tartaruga",
                                  "Panel1",  "linea dei numeri",
                                  "BitBtn1", "Chiudi"};
    for (int i = 0; i < expected.size(); i += 2) {
        auto *widget = m_form->findChild<QWidget *>(expected[i]);
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(widget);
        QVERIFY(accessible);
        QCOMPARE(accessible->text(QAccessible::Name), expected[i + 1]);
    }
    // The search goes through all levels and includes hidden widgets, so a control that appears
    // only later in the game needs its name from the start. On failure the object name tells which
    // one lacks it.
    const auto widgets = m_form->ClientArea->findChildren<QWidget *>();
    for (QWidget *widget : widgets) {
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(widget);
        QVERIFY2(accessible && !accessible->text(QAccessible::Name).isEmpty(),
                 qPrintable(widget->objectName()));
    }
    // The turtle must be announced as a picture, besides having the right name.
    auto *turtle = QAccessible::queryAccessibleInterface(m_form->Image7);
    QCOMPARE(turtle->role(), QAccessible::Graphic);
}

void Layout::scrollBarsAppearBelowTheDesignedExtent_data()
{
    QTest::addColumn<QSize>("client");
    QTest::addColumn<bool>("horizontal");
    QTest::addColumn<bool>("vertical");

    QTest::newRow("designed") << QSize(740, 347) << false << false;
    QTest::newRow("exactly the extent") << QSize(737, 345) << false << false;
    QTest::newRow("larger, maximised") << QSize(1280, 800) << false << false;
    QTest::newRow("narrower") << QSize(600, 400) << true << false;
    QTest::newRow("lower") << QSize(800, 300) << false << true;
    // The height of 347 is enough by itself, but the horizontal bar takes more than the 2 pixels
    // to spare over 345, so the vertical bar appears as well. At 600 by 400 there are 55 to spare,
    // and one bar suffices.
    QTest::newRow("narrower, and the bar makes it lower") << QSize(600, 347) << true << true;
    QTest::newRow("smaller both ways") << QSize(400, 200) << true << true;
}

// The window scrolls its content when it is smaller than the design's extent; resizing moves
// and stretches nothing.
void Layout::scrollBarsAppearBelowTheDesignedExtent()
{
    QFETCH(QSize, client);
    QFETCH(bool, horizontal);
    QFETCH(bool, vertical);
    // Taken before the resize, as the reference for proving that nothing moved.
    const QRect line = m_form->Panel1->geometry();
    const QRect close = m_form->BitBtn1->geometry();
    m_form->resize(client);
    // The window system may apply a new size late, and the scroll bars follow from it, so these
    // checks poll. The fixed positions are compared once the bars have settled.
    QTRY_COMPARE(m_form->size(), client);
    QTRY_COMPARE(m_form->horizontalScrollBar()->isVisible(), horizontal);
    QTRY_COMPARE(m_form->verticalScrollBar()->isVisible(), vertical);
    // The content must still start at the top left corner: showing scroll bars must not scroll or
    // centre it, even at 1280 by 800.
    QCOMPARE(m_form->ClientArea->pos(), QPoint(0, 0));
    QCOMPARE(m_form->Panel1->geometry(), line);
    QCOMPARE(m_form->BitBtn1->geometry(), close);
}

QTEST_MAIN(Layout)
#include "tst_layout.moc"
