#pragma once

#include <QString>

#include <memory>

// Files of a kind that a cue must never be read from, as each system has them: a device, and a
// pipe, whose reader would wait for ever for a writer. One lives as long as the object.
class SpecialFile {
public:
    enum Kind { Device, Pipe };

    virtual ~SpecialFile() = default;
    // The name to open; empty when the system could not make it.
    virtual QString name() const = 0;

    // Makes one of `kind` in `folder` where the system allows (a device is the system's own).
    static std::unique_ptr<SpecialFile> make(Kind kind, const QString &folder);
};
