// The settings loader on arbitrary settings files: it returns or raises one of the user's
// errors, never anything else; an error changes nothing; a true result selected a listed port
// and set the spinner; and what a save then writes reads back as saved.
#include "core/UserError.h"
#include "fuzz/FuzzInput.h"
#include "storage/PortChoice.h"
#include "storage/SettingsStore.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <string>

namespace {

class ListedPorts : public PortChoice {
public:
    QStringList names{QStringLiteral("COM1"), QStringLiteral("COM3"),
                      QStringLiteral("/dev/ttyUSB0")};
    int selected = 0;
    int spinner = 12;

    void clearPorts() override { names.clear(), selected = -1; }
    void addPort(const QString& name) override { names.append(name); }
    int portCount() const override { return int(names.size()); }
    int findPort(const QString& name) const override
    {
        for (int i = 0; i < names.size(); ++i)
            if (names[i].compare(name, Qt::CaseInsensitive) == 0)
                return i;
        return -1;
    }
    int selectedPort() const override { return selected; }
    void selectPort(int index) override { selected = index; }
    QString portAt(int index) const override { return names.value(index); }
    int position() const override { return spinner; }
    void setPosition(int position) override { spinner = std::clamp(position, 0, 100); }
};

bool isLoadError(const std::string& message)
{
    return (message.starts_with("'") && message.ends_with("' is not a valid integer value")) ||
           message == "Invalid data type for 'Port'" ||
           message == "Invalid data type for 'SensorPos'";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static QTemporaryDir dir;
    static unsigned long run = 0;
    // A new name every time: QSettings caches files by name and would not always see a
    // rewrite within the same second.
    const QString path = dir.filePath(QStringLiteral("Vantorell-%1.conf").arg(++run));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return 0;
        file.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    const SettingsStore store(path, QSettings::IniFormat);
    ListedPorts ports;
    ports.selected = size % 3;
    const int selectedBefore = ports.selected;
    std::atomic<std::uint8_t> sensorPos{static_cast<std::uint8_t>(size % 256)};
    const std::uint8_t positionBefore = sensorPos.load();

    try {
        const bool loaded = LoadSettings(store, ports, sensorPos);
        if (loaded) {
            FUZZ_CHECK(ports.selected >= 0 && ports.selected < ports.portCount(), "selection");
            FUZZ_CHECK(ports.spinner == std::clamp(int(sensorPos.load()), 0, 100), "spinner");
        } else {
            FUZZ_CHECK(ports.selected == selectedBefore, "selection moved on false");
            FUZZ_CHECK(ports.spinner == 12, "spinner moved on false");
        }
    } catch (const UserError& e) {
        FUZZ_CHECK(isLoadError(e.what()), "unexpected message \"%s\"", e.what());
        FUZZ_CHECK(ports.selected == selectedBefore, "selection moved on an error");
        FUZZ_CHECK(ports.spinner == 12, "spinner moved on an error");
        FUZZ_CHECK(sensorPos.load() == positionBefore, "position moved on an error");
    }

    // Whether the file parses in full, judged on a copy under a name QSettings has not seen (it
    // reports a parse error only the first time it reads a file).
    const QString copy = dir.filePath(QStringLiteral("copy-%1.conf").arg(run));
    QFile::copy(path, copy);
    const bool unparsable = QSettings(copy, QSettings::IniFormat).status() != QSettings::NoError;
    QFile::remove(copy);
    // A save either writes both values, which read back, or, only over a damaged file (which
    // QSettings may refuse to merge into), fails with the write error.
    try {
        SaveSettings(store, ports, sensorPos);
        const StoredSettings stored = store.read();
        FUZZ_CHECK(stored.keyExists, "saved store has no settings");
        FUZZ_CHECK(stored.port == ports.portAt(ports.selected), "port read back");
        FUZZ_CHECK(stored.sensorPos == sensorPos.load(), "position read back");
    } catch (const UserError& e) {
        FUZZ_CHECK(unparsable, "save or read back failed: %s", e.what());
        const std::string message = e.what();
        FUZZ_CHECK(message.starts_with("Failed to set data for 'Port' in \"") ||
                       message.starts_with("Failed to set data for 'SensorPos' in \""),
                   "message %s", e.what());
    }
    QFile::remove(path);
    return 0;
}
