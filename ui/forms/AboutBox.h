// Help > About: the version, Qt's (the one running and the one built against), the build, where
// the settings, the run history and the exports live, and the licence.
#pragma once

#include <QDialog>
#include <QString>

class DialogFolders;
class QLabel;
class SettingsStore;

// Where the program keeps what it writes, as the box names it.
struct AboutPlaces {
    QString settings;  // the settings file, or the registry key
    QString runs;      // the run history's folder
    QString exports;   // where the export dialogs open, one line per folder
};

// The store's place as the user finds it: its file, or its registry key.
QString settingsPlace(const SettingsStore& store);

// The folders the export dialogs open in now, each with the exports that go there
// ("/home/me/Documents (text, XML, statistics, report, chart)").
QString exportFolders(const DialogFolders& folders);

// What the box says, line by line.
QString aboutText(const AboutPlaces& places);

class AboutBox : public QDialog {
    Q_OBJECT

public:
    AboutBox(QWidget* parent, const AboutPlaces& places);

    QLabel* text() const { return m_text; }

private:
    QLabel* m_text = nullptr;
};
