// The per-user store of the chosen port and the sensor position, and the two operations that
// move them between the store, the configuration dialog and SensorPos.
#pragma once

#include "core/ProcessState.h"

#include <QSettings>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

class PortChoice;

// Values kept beside Port and SensorPos (the reference, the tolerance), by name.
using MoreSettings = std::vector<std::pair<const char*, QString>>;

// The most the store's file may hold: its values are a device name, a number or two and a file
// name, so a larger file is no store of ours and is not parsed (it would take minutes and
// gigabytes).
constexpr qint64 MaxSettingsBytes = 64 * 1024;
// The longest value read: a file name at its longest.
constexpr qsizetype MaxSettingsValueChars = 4096;

// What a read of the store found.
struct StoredSettings {
    // False when the store holds no settings at all; the other fields then mean nothing.
    bool keyExists = false;
    QString port;
    std::uint8_t sensorPos = DefaultSensorPos;
    // One text per stored value that could not be used, naming it and the file; its default
    // stands in for it.
    QStringList problems;
};

class SettingsStore {
public:
    // The user's own store: HKEY_CURRENT_USER\Software\Vantorell on Windows, the platform's
    // per-user settings file of the organisation "Vantorell" elsewhere (QSettings::setPath
    // moves it, which is how tests keep it apart from the user's).
    SettingsStore();
    // A store in the given file (or registry path) and format; with a group, the settings live
    // in that group of it, the way the Windows key is a subkey of Software.
    SettingsStore(const QString& fileName, QSettings::Format format, const QString& group = {});

    QString fileName() const { return m_fileName; }
    QSettings::Format format() const { return m_format; }

    // Why the store's file is neither read nor written, the message naming it and the reason:
    // it is not a regular file (a FIFO would hold the window in its open), or it is larger than
    // MaxSettingsBytes. Empty when it can be used (also when it does not exist yet, and for the
    // registry). While there is one, reads find nothing stored and writes write nothing.
    QString problem() const;
    QString group() const { return m_group; }

    // Reads "Port" and "SensorPos" as texts and converts the position. A value that is absent
    // or empty takes its default without a word (no port, DefaultSensorPos); one that is not a
    // text or does not convert takes its default too, and a problem names it and the file.
    StoredSettings read() const;

    // Writes "Port", "SensorPos" (decimal digits) and the more values as texts, all at once:
    // the file is written once, whole or not at all. Throws UserError "Failed to set data for
    // 'Port' in "<file>"" when it cannot be written. Does nothing when the store cannot be opened
    // at all or has a problem(). Waits at most a fraction of a second for the store's lock: a lock
    // that stays taken (another writer, or a leftover file, folder or FIFO by its name) fails the
    // write.
    void write(const QString& port, std::uint8_t sensorPos, const MoreSettings& more = {}) const;

    // A further text value kept beside Port and SensorPos, read and written by the same rules:
    // absent reads as the empty text, a value that is not a text or longer than
    // MaxSettingsValueChars throws, a failed write "Failed to set data". Reading never creates
    // the store.
    QString readText(const char* name) const;
    // Writes the values in one go, by the rules of write(); more must not be empty.
    void writeMore(const MoreSettings& more) const;
    void writeText(const char* name, const QString& text) const;

private:
    std::unique_ptr<QSettings> open() const;

    QString m_fileName;
    QSettings::Format m_format = QSettings::NativeFormat;
    QString m_group;
};

// Reads the store into the dialog and sensorPos. False when there are no stored settings,
// the stored port is empty or the list holds no such port; sensorPos takes the stored value
// (or its default) whenever settings are stored, even then. True when the stored port has
// been selected and the spinner set to sensorPos. A value that could not be used adds its
// problem to problems (when given) and the rest is loaded as usual.
bool LoadSettings(const SettingsStore& store, PortChoice& ports,
                  std::atomic<std::uint8_t>& sensorPos = SensorPos,
                  QStringList* problems = nullptr);

// Writes the dialog's selected port (the empty text when none is selected), sensorPos and the
// more values, in one write. With an empty port list the port and the position are not
// written and the store is not created; the more values are written beside settings already
// stored.
void SaveSettings(const SettingsStore& store, const PortChoice& ports,
                  const std::atomic<std::uint8_t>& sensorPos = SensorPos,
                  const MoreSettings& more = {});
