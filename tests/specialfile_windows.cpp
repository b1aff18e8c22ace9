// Windows: the null device NUL, and a named pipe of this process, waiting for a client.
#include "specialfile.h"

#include <QCoreApplication>

#include <windows.h>

namespace {

class WindowsSpecialFile final : public SpecialFile {
public:
    WindowsSpecialFile(QString name, HANDLE pipe)
        : m_name(std::move(name))
        , m_pipe(pipe)
    {
    }
    ~WindowsSpecialFile() override
    {
        // The null device comes without a handle. For the pipe, closing this one is all the
        // clean-up, as it leaves no file in a folder.
        if (m_pipe != INVALID_HANDLE_VALUE)
            CloseHandle(m_pipe);
    }
    QString name() const override { return m_name; }

private:
    QString m_name;
    HANDLE m_pipe;
};

} // namespace

std::unique_ptr<SpecialFile> SpecialFile::make(Kind kind, const QString &)
{
    if (kind == Device)
        return std::make_unique<WindowsSpecialFile>(QStringLiteral("NUL"), INVALID_HANDLE_VALUE);
    // The process number in the name keeps tests that run side by side apart.
    const QString name =
        QStringLiteral("\\\\.\\pipe\\gradola-test-%1").arg(QCoreApplication::applicationPid());
    // One instance is allowed, so making a second pipe while the first lives fails and yields an
    // empty name. Nothing here writes to the pipe, so a client's read finds no data.
    const HANDLE pipe = CreateNamedPipeW(name.toStdWString().c_str(), PIPE_ACCESS_OUTBOUND,
                                         PIPE_TYPE_BYTE | PIPE_WAIT, 1, 4096, 4096, 0, nullptr);
    return std::make_unique<WindowsSpecialFile>(pipe == INVALID_HANDLE_VALUE ? QString() : name,
                                                pipe);
}
