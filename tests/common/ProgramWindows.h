// The program's four windows as start-up creates them, on a settings store of their own in a
// temporary folder and a data folder (the run history) of their own, with ticks driven by hand;
// destroyed in reverse order.
#pragma once

#include "ui/forms/Startup.h"
#include "ui/forms/Unit1.h"
#include "ui/forms/Unit2.h"
#include "ui/forms/Unit3.h"
#include "ui/forms/Unit4.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>

// On Windows the user's store is the registry, which QSettings::setPath does not move: the
// windows keep an INI file in the given folder instead, as they do elsewhere.
inline void keepSettingsIn(const QString& folder)
{
#ifdef Q_OS_WIN
    Form1->useSettings(SettingsStore(QDir(folder).filePath(QStringLiteral("Vantorell.ini")),
                                     QSettings::IniFormat));
#else
    Q_UNUSED(folder);
#endif
}

// All four windows made at once (createForms), or as the program's start makes them
// (createFormsForStart: the Config dialog and the port's boxes when first needed).
enum class WindowsMade { AllAtOnce, AsTheProgramStarts };

class ProgramWindows {
public:
    // candidates: the ports FormShow probes; startPort: as given by --port.
    explicit ProgramWindows(const QStringList& candidates = {}, const QString& startPort = {},
                            WindowsMade made = WindowsMade::AllAtOnce)
    {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_settingsDir.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_settingsDir.path());
        // The run history of these windows alone.
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_dataDir.path()));
        if (made == WindowsMade::AllAtOnce)
            createForms();
        else
            createFormsForStart();
        keepSettingsIn(m_settingsDir.path());
        Form1->Timer1->stop();
        Form1->setPortCandidates([candidates] { return candidates; });
        Form1->setStartPort(startPort);
    }
    ~ProgramWindows() { destroyForms(); }
    ProgramWindows(const ProgramWindows&) = delete;
    ProgramWindows& operator=(const ProgramWindows&) = delete;

    TForm1* window() const { return Form1; }
    QString settingsDir() const { return m_settingsDir.path(); }
    // Where the run history keeps its runs ("runs" inside the application's data folder).
    QString dataDir() const { return m_dataDir.path(); }

    // The store's values as text, for checking what was saved.
    QString stored(const QString& name) const
    {
        QSettings settings(Form1->settings().fileName(), QSettings::IniFormat);
        return settings.value(name).toString();
    }
    bool storeExists() const { return QFile::exists(Form1->settings().fileName()); }

private:
    QTemporaryDir m_settingsDir;
    QTemporaryDir m_dataDir;
};
