// Pictures of the numbers as the window's number boxes show them, for a test that reads those
// boxes from the screen, where no accessibility bus reaches (tst_windowsendtoend.py). The
// program's own window draws every number from 0 to 20 in each box, with its fonts and colours,
// and each picture is written as FOLDER/<box>-<number>.ppm (binary PPM, 8-bit RGB).
//
// Usage: numberpictures FOLDER

#include "Unit1.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>

#include <cstdio>

namespace {

bool writePpm(const QImage &picture, const QString &path)
{
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB888);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(QStringLiteral("P6\n%1 %2\n255\n").arg(rgb.width()).arg(rgb.height()).toLatin1());
    for (int y = 0; y < rgb.height(); ++y)
        file.write(reinterpret_cast<const char *>(rgb.constScanLine(y)), qint64(rgb.width()) * 3);
    return file.error() == QFileDevice::NoError;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 2) {
        std::fprintf(stderr, "usage: numberpictures FOLDER\n");
        return 2;
    }
    const QDir folder(arguments[1]);
    TForm1 form;
    form.Edit4->show(); // hidden in phase 1
    const struct {
        const char *name;
        QLineEdit *box;
    } boxes[] = {{"partenza", form.Edit1},
                 {"passi", form.Edit4},
                 {"giuste", form.Edit2},
                 {"sbagliate", form.Edit3}};
    for (const auto &box : boxes) {
        for (int number = 0; number <= 20; ++number) {
            box.box->setText(QString::number(number));
            const QString path = folder.filePath(
                QStringLiteral("%1-%2.ppm").arg(QLatin1String(box.name)).arg(number));
            if (!writePpm(box.box->grab().toImage(), path)) {
                std::fprintf(stderr, "numberpictures: cannot write %s\n", qPrintable(path));
                return 1;
            }
        }
    }
    return 0;
}
