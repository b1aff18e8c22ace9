// Linux: a FIFO, and a link to /dev/zero, both in the test's folder.
#include "specialfile.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>

namespace {

class UnixSpecialFile final : public SpecialFile {
public:
    explicit UnixSpecialFile(QString name)
        : m_name(std::move(name))
    {
    }
    // Removes the FIFO or the link itself, not the device the link points to.
    ~UnixSpecialFile() override { QFile::remove(m_name); }
    QString name() const override { return m_name; }

private:
    QString m_name;
};

} // namespace

std::unique_ptr<SpecialFile> SpecialFile::make(Kind kind, const QString &folder)
{
    const QString name = QDir(folder).filePath(kind == Pipe ? QStringLiteral("fifo.wav")
                                                            : QStringLiteral("zero.wav"));
    // Both calls fail when the name is already taken. The object then gets an empty name, so its
    // destructor does not delete a file that it did not make.
    const bool made = kind == Pipe ? ::mkfifo(QFile::encodeName(name).constData(), 0600) == 0
                                   : QFile::link(QStringLiteral("/dev/zero"), name);
    return std::make_unique<UnixSpecialFile>(made ? name : QString());
}
