// The per-user store of the chosen port and the sensor position, and the two operations that
// move them between the store, the configuration dialog and SensorPos.
#pragma once

#include "core/ProcessState.h"

#include <QSettings>
#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>

class PortChoice;

// What a read of the store found.
struct StoredSettings {
    // False when the store holds no settings at all; the other fields then mean nothing.
    bool keyExists = false;
    QString port;
    std::uint8_t sensorPos = DefaultSensorPos;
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
    QString group() const { return m_group; }

    // Reads "Port" and "SensorPos" as texts and converts the position. A value that is absent
    // reads as the empty text. Throws UserError "Invalid data type for '<name>'" for a value
    // that is not a text, and the conversion error of sensorPosFromText.
    StoredSettings read() const;

    // Writes "Port" and then "SensorPos" (decimal digits) as texts. Throws UserError
    // "Failed to set data for '<name>'" when a value cannot be written; a value written
    // before it stays. Does nothing when the store cannot be opened at all. Waits at most a
    // fraction of a second for the store's lock: a lock that stays taken (another writer, or a
    // leftover file or folder by its name) fails the write of "Port".
    void write(const QString& port, std::uint8_t sensorPos) const;

    // A further text value kept beside Port and SensorPos, read and written by the same rules:
    // absent reads as the empty text, a value that is not a text throws "Invalid data type",
    // a failed write "Failed to set data". Reading never creates the store.
    QString readText(const char* name) const;
    void writeText(const char* name, const QString& text) const;

private:
    std::unique_ptr<QSettings> open() const;

    QString m_fileName;
    QSettings::Format m_format = QSettings::NativeFormat;
    QString m_group;
};

// Reads the store into the dialog and sensorPos. False when there are no stored settings,
// the stored port is empty or the list holds no such port; sensorPos takes the stored value
// as soon as it converts, even then. True when the stored port has been selected and the
// spinner set to sensorPos. A read or conversion error propagates and changes nothing.
bool LoadSettings(const SettingsStore& store, PortChoice& ports,
                  std::atomic<std::uint8_t>& sensorPos = SensorPos);

// Writes the dialog's selected port (the empty text when none is selected) and sensorPos.
// With an empty port list nothing is written and the store is not created.
void SaveSettings(const SettingsStore& store, const PortChoice& ports,
                  const std::atomic<std::uint8_t>& sensorPos = SensorPos);
