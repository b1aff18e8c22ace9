// The window on Windows: the design's face, and the native style drawn whole at every factor.
#include "window.h"

#include "core/devicepixels.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QLineEdit>
#include <QPainter>
#include <QPixmapCache>
#include <QProxyStyle>
#include <QStringList>
#include <QStyleOption>

#include <algorithm>
#include <vector>

#include <windows.h>

#include <uxtheme.h>
#include <vssym32.h>

// Windows: the native style draws a control's frame, as the theme has it, into the device pixels
// it reckons from the control's rectangle times the scale, its corner and its size each rounded
// (QRectF::toRect); Qt clips the control's painting to its rectangle with each edge rounded on
// its own. Where the scale puts an edge between two device pixels (the top of a group box's
// frame at 125 %, most controls at a full screen's 2.6), the two can differ by a pixel, and the
// frame's bottom or right line falls outside the clip: the control is drawn open on that side.
// The style's fade of the focused button, drawn from pictures scaled to the control, blurs its
// right and bottom lines there too. And the theme draws a radio button's circle at the size it
// has for the system's DPI, beside captions drawn at the window's own scale.
//
// So the parts of the theme that carry lines (push buttons, edit boxes' frames, group boxes'
// frames) and the radio buttons' circles are drawn here: each into exactly the device pixels
// that Qt gives the control, by the theme opened for the DPI that the window is drawn at. Every
// other control, and every part where no theme is in use, is the native style's own.

namespace gradola {
namespace {

using OpenThemeDataForDpiFunction = HTHEME(WINAPI *)(HWND, LPCWSTR, UINT);

// Windows 10 from version 1703 opens a theme for another DPI than the system's; before it, a
// theme comes at the system's DPI only.
OpenThemeDataForDpiFunction openThemeDataForDpi()
{
    static const auto function =
        reinterpret_cast<OpenThemeDataForDpiFunction>(reinterpret_cast<void *>(
            GetProcAddress(GetModuleHandleW(L"uxtheme.dll"), "OpenThemeDataForDpi")));
    return function;
}

// A class of the theme ("Button", "Edit"), opened for drawing at a DPI for as long as it lives.
class ThemeClass {
public:
    ThemeClass(const wchar_t *name, int dpi)
        : m_name(name)
    {
        if (const OpenThemeDataForDpiFunction forDpi = openThemeDataForDpi()) {
            m_handle = forDpi(nullptr, name, UINT(dpi));
            m_forDpi = true;
        } else {
            m_handle = OpenThemeData(nullptr, name);
        }
    }
    ~ThemeClass()
    {
        if (m_handle)
            CloseThemeData(m_handle);
        // Wine hands every opening of a class the one theme it keeps for it, and an opening for
        // a DPI sets that theme's DPI for all who hold it, the native style too: opened again as
        // the style opens it, it is at the system's DPI again. On Windows every opening is a
        // theme of its own, and this one is closed at once.
        if (m_forDpi) {
            if (const HTHEME again = OpenThemeData(nullptr, m_name))
                CloseThemeData(again);
        }
    }
    ThemeClass(const ThemeClass &) = delete;
    ThemeClass &operator=(const ThemeClass &) = delete;

    HTHEME handle() const { return m_handle; }

private:
    const wchar_t *m_name;
    HTHEME m_handle = nullptr;
    bool m_forDpi = false;
};

// A part of the theme in one of its states, with DrawThemeBackgroundEx's options.
struct ThemePart {
    const wchar_t *themeClass;
    int part;
    int state;
    DWORD options = 0;
};

// The part drawn into `size` device pixels at `dpi`, with the alpha that lays it over anything:
// drawn once on black and once on white, whatever the theme draws it with (an image with alpha,
// a bitmap with a transparent colour, plain lines), the difference between the two is what
// shows through, and the drawing on black is the part's own colour times its alpha. Null when
// the theme cannot draw it.
QImage drawnPart(const ThemePart &part, const QSize &size, int dpi)
{
    const ThemeClass theme(part.themeClass, dpi);
    if (!theme.handle())
        return {};
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = size.width();
    info.bmiHeader.biHeight = -size.height(); // its rows from the top, as a QImage's
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    const HDC dc = CreateCompatibleDC(nullptr);
    if (!dc)
        return {};
    void *bits = nullptr;
    const HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bitmap) {
        DeleteDC(dc);
        return {};
    }
    const HGDIOBJ before = SelectObject(dc, bitmap);
    auto *const pixels = static_cast<QRgb *>(bits); // 0xAARRGGBB, as Windows' BGRA in memory
    const qsizetype count = qsizetype(size.width()) * size.height();
    RECT rect{0, 0, size.width(), size.height()};
    DTBGOPTS options{sizeof(options), part.options | DTBG_CLIPRECT, rect};
    const auto drawOn = [&](QRgb background) {
        std::fill(pixels, pixels + count, background);
        const bool drawn = SUCCEEDED(
            DrawThemeBackgroundEx(theme.handle(), dc, part.part, part.state, &rect, &options));
        GdiFlush();
        return drawn;
    };
    QImage image;
    if (drawOn(qRgb(0, 0, 0))) {
        const std::vector<QRgb> onBlack(pixels, pixels + count);
        if (drawOn(qRgb(255, 255, 255))) {
            image = QImage(size, QImage::Format_ARGB32_Premultiplied);
            auto *const out = reinterpret_cast<QRgb *>(image.bits());
            for (qsizetype i = 0; i < count; ++i) {
                const QRgb black = onBlack[size_t(i)];
                const QRgb white = pixels[i];
                const int through = qRed(white) - qRed(black) + qGreen(white) - qGreen(black)
                                    + qBlue(white) - qBlue(black);
                const int alpha = qBound(0, 255 - (through + 1) / 3, 255);
                out[i] = qRgba(qMin(qRed(black), alpha), qMin(qGreen(black), alpha),
                               qMin(qBlue(black), alpha), alpha);
            }
        }
    }
    SelectObject(dc, before);
    DeleteObject(bitmap);
    DeleteDC(dc);
    return image;
}

// Draws the part into the device pixels that Qt gives `rect` on the painter, by the theme at the
// DPI the painter draws at; within the ring between `rect` and `inside`, when that is given.
// False where this cannot be done (no theme in use, a painter turned or sheared, or not on whole
// pixels of its window): the native style draws it then.
bool drawPart(QPainter *painter, const QRect &rect, const ThemePart &part, const QRect &inside = {})
{
    if (!IsThemeActive() || !IsAppThemed())
        return false;
    const QTransform device = painter->deviceTransform();
    if (device.type() > QTransform::TxScale || device.m11() <= 0
        || !qFuzzyCompare(device.m11(), device.m22()))
        return false;
    const double scale = device.m11();
    // Where the painter's origin is in its window, in the window's pixels: whole for a control.
    const QPointF origin(device.dx() / scale, device.dy() / scale);
    const QPoint whole = origin.toPoint();
    if (qAbs(origin.x() - whole.x()) > 1e-6 || qAbs(origin.y() - whole.y()) > 1e-6)
        return false;
    const QRect pixels = devicePixels(rect.translated(whole), scale);
    if (pixels.isEmpty())
        return true;
    const int dpi = qRound(96 * scale);
    const QString key = QStringLiteral("gradola-theme-%1-%2-%3-%4-%5-%6x%7")
                            .arg(QString::fromWCharArray(part.themeClass))
                            .arg(part.part)
                            .arg(part.state)
                            .arg(part.options)
                            .arg(dpi)
                            .arg(pixels.width())
                            .arg(pixels.height());
    QPixmap picture;
    if (!QPixmapCache::find(key, &picture)) {
        const QImage drawn = drawnPart(part, pixels.size(), dpi);
        if (drawn.isNull())
            return false;
        picture = QPixmap::fromImage(drawn);
        QPixmapCache::insert(key, picture);
    }
    painter->save();
    // In the device's own pixels: the painter's scale and place undone.
    painter->setWorldTransform(device.inverted() * painter->worldTransform());
    if (!inside.isNull())
        painter->setClipRegion(QRegion(pixels) - devicePixels(inside.translated(whole), scale),
                               Qt::IntersectClip);
    painter->drawPixmap(pixels.topLeft(), picture);
    painter->restore();
    return true;
}

int pushButtonState(const QStyleOptionButton &button)
{
    const QStyle::State state = button.state;
    if (!(state & QStyle::State_Enabled))
        return PBS_DISABLED;
    if (state & (QStyle::State_Sunken | QStyle::State_On))
        return PBS_PRESSED;
    if (state & QStyle::State_MouseOver)
        return PBS_HOT;
    if ((button.features & QStyleOptionButton::DefaultButton) && (state & QStyle::State_Active))
        return PBS_DEFAULTED;
    return PBS_NORMAL;
}

int editFrameState(QStyle::State state)
{
    if (!(state & QStyle::State_Enabled))
        return ETS_DISABLED;
    if (state & QStyle::State_ReadOnly)
        return ETS_READONLY;
    if (state & QStyle::State_MouseOver)
        return ETS_HOT;
    if (state & QStyle::State_HasFocus)
        return ETS_SELECTED;
    return ETS_NORMAL;
}

int radioButtonState(QStyle::State state)
{
    int id = RBS_UNCHECKEDNORMAL;
    if (!(state & QStyle::State_Enabled))
        id = RBS_UNCHECKEDDISABLED;
    else if (state & QStyle::State_Sunken)
        id = RBS_UNCHECKEDPRESSED;
    else if (state & QStyle::State_MouseOver)
        id = RBS_UNCHECKEDHOT;
    return state & QStyle::State_On ? id + RBS_CHECKEDNORMAL - RBS_UNCHECKEDNORMAL : id;
}

// An edit box of the window's own, not one that an item view opens over a cell.
bool isOwnLineEdit(const QWidget *widget)
{
    if (!qobject_cast<const QLineEdit *>(widget))
        return false;
    const QWidget *parent = widget->parentWidget();
    return !parent || !qobject_cast<const QAbstractItemView *>(parent->parentWidget());
}

// The native style, with the parts above drawn whole and to scale. The native style's fades
// from one state of a control to another are left out with them: each state is drawn at once.
class ScaledThemeStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget) const override
    {
        if (drawnHere(element, option, painter, widget))
            return;
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }

    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget) const override
    {
        if (element == CE_PushButtonBevel) {
            const auto *button = qstyleoption_cast<const QStyleOptionButton *>(option);
            const auto native = QStyleOptionButton::Flat | QStyleOptionButton::HasMenu
                                | QStyleOptionButton::CommandLinkButton;
            if (button && !(button->features & native)
                && drawPart(painter, button->rect,
                            {L"Button", BP_PUSHBUTTON, pushButtonState(*button)}))
                return;
        }
        QProxyStyle::drawControl(element, option, painter, widget);
    }

private:
    static bool drawnHere(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                          const QWidget *widget)
    {
        switch (element) {
        case PE_FrameGroupBox: {
            const auto *frame = qstyleoption_cast<const QStyleOptionFrame *>(option);
            if (!frame || (frame->features & QStyleOptionFrame::Flat))
                return false;
            const int state = option->state & State_Enabled ? GBS_NORMAL : GBS_DISABLED;
            return drawPart(painter, option->rect, {L"Button", BP_GROUPBOX, state});
        }
        case PE_FrameLineEdit:
            // Only the frame, within the two pixels of its edge that the native style keeps.
            return isOwnLineEdit(widget)
                   && drawPart(painter, option->rect,
                               {L"Edit", EP_EDITBORDER_NOSCROLL, editFrameState(option->state),
                                DTBG_OMITCONTENT},
                               option->rect.adjusted(2, 2, -2, -2));
        case PE_IndicatorRadioButton:
            return drawPart(painter, option->rect,
                            {L"Button", BP_RADIOBUTTON, radioButtonState(option->state)});
        default:
            return false;
        }
    }
};

} // namespace

void applyWindowStyle()
{
    const QStyle *current = QApplication::style();
    if (!current || dynamic_cast<const ScaledThemeStyle *>(current)
        || current->name().compare(QLatin1String("windowsvista"), Qt::CaseInsensitive) != 0)
        return;
    QApplication::setStyle(new ScaledThemeStyle(QStringLiteral("windowsvista")));
}

// "MS Sans Serif" is a bitmap font, drawn at a few fixed sizes only; at any other size (at 125 %
// or 150 %, or --scale 2) Windows gives some other face. So the window asks for the face's
// TrueType successor, Microsoft Sans Serif, which has its metrics, scales, and is on every
// Windows. Where it is missing, as under Wine, Tahoma stands in (Wine's own fonts have it), or
// else DejaVu Sans, condensed to about the design's widths where it can be. Not Liberation Sans:
// it asks to be drawn unsmoothed from 9 to 17 pixels, and so Wine's standard smoothing draws it,
// without the stem of its capital I ("AVANT" for "AVANTI"). Only outline faces are taken, never a
// bitmap.
QFont designFont()
{
    QFont font;
    font.setFamilies({QStringLiteral("Microsoft Sans Serif"), QStringLiteral("Tahoma"),
                      QStringLiteral("DejaVu Sans Condensed"), QStringLiteral("DejaVu Sans")});
    font.setStyleHint(QFont::SansSerif);
    font.setStyleStrategy(QFont::ForceOutline);
    font.setPixelSize(11);
    return font;
}

// The desktop's accessibility is Qt's own (UI Automation).
void mirrorWindowTexts(QWidget *) {}

// Windows shows windows on its own desktop: there is no X display to refuse.
bool x11DisplayOpens(const QString &) { return true; }

} // namespace gradola
