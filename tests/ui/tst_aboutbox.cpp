// Help > About, opened from the window's menu: the version, Qt's versions (running and built
// against), the build, the real places of the settings, the run history and the exports, and
// the licence.
#include "storage/DataFolders.h"
#include "storage/DialogFolders.h"
#include "tests/common/ProgramWindows.h"
#include "ui/commands/RunHistoryControl.h"
#include "ui/forms/AboutBox.h"
#include "ui/forms/AppNames.h"
#include "ui/look/Style.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

// The box is opened once, in initTestCase(), and its text kept in m_shown; fromTheMenu() then
// checks single lines of that copy. exportsByFolder() needs no window and calls exportFolders()
// directly.
class TestAboutBox : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void fromTheMenu_data();
    void fromTheMenu();
    void exportsByFolder();

private:
    QString m_shown;
};

void TestAboutBox::initTestCase()
{
    prepareApplication();
    QVERIFY(TrySetStyle(QString::fromLatin1(StyleName)));
    ProgramWindows windows;
    TForm1& window = *windows.window();
    // Queued before the trigger, because trigger() does not return while the modal box is open.
    // The timer fires inside the box's own event loop, copies the text and accepts the box, which
    // lets trigger() return.
    QTimer::singleShot(0, this, [this] {
        auto* box = qobject_cast<AboutBox*>(QApplication::activeModalWidget());
        // Without a box m_shown stays empty, and the check after the trigger fails.
        if (!box)
            return;
        m_shown = box->text()->text();
        box->accept();
    });
    // trigger() would work on an action that is in no menu, so its place under Help is checked
    // separately.
    QVERIFY(window.Help1->actions().contains(window.About1));
    window.About1->trigger();
    QVERIFY(!m_shown.isEmpty());
    // The places of these windows, which are not the user's.
    QVERIFY(m_shown.contains(QStringLiteral("Settings: ") +
                             QDir::toNativeSeparators(window.settings().fileName())));
    QVERIFY(m_shown.contains(QStringLiteral("Run history: ") +
                             QDir::toNativeSeparators(window.runs().folder())));
#ifdef Q_OS_WIN
    // Windows gives the local application data folder whatever XDG_DATA_HOME says; the tests
    // run there in a Wine prefix of their own.
    QCOMPARE(window.runs().folder(), dataFolders().runsFolder);
#else
    QVERIFY(window.runs().folder().startsWith(windows.dataDir()));
#endif
}

void TestAboutBox::fromTheMenu_data()
{
    QTest::addColumn<QString>("line");
    QTest::newRow("version") << QStringLiteral("%1 %2").arg(QString::fromLatin1(AppTitle),
                                                            QString::fromLatin1(AppVersion));
    // qVersion() is the library loaded at run time, QT_VERSION_STR the headers compiled against;
    // the two may differ.
    QTest::newRow("Qt") << QStringLiteral("Qt %1 (built with Qt %2)")
                               .arg(QString::fromLatin1(qVersion()),
                                    QStringLiteral(QT_VERSION_STR));
    // No folder has been remembered in these windows, so all six kinds share one line with the
    // default folder.
    QTest::newRow("exports")
        << QStringLiteral("Exports: %1 (text, XML, statistics, report, chart, recordings)")
               .arg(QDir::toNativeSeparators(DialogFolders::defaultFolder()));
    QTest::newRow("licence") << QStringLiteral(
        "Copyright 2026 Vantorell. All rights reserved. This program is distributed by its "
        "maker; no licence to copy, change or pass it on is granted beyond running it.");
}

void TestAboutBox::fromTheMenu()
{
    QFETCH(QString, line);
    // Compares whole lines, so a row does not pass on a mere part of a longer line.
    QVERIFY2(m_shown.split(u'\n').contains(line), qPrintable(m_shown));
}

void TestAboutBox::exportsByFolder()
{
    QTemporaryDir dir;
    DialogFolders folders;
    // A file path goes in and its folder comes out; the files themselves are never created.
    folders.remember(FileKind::TextTable, dir.filePath(QStringLiteral("table.txt")));
    folders.remember(FileKind::Report, dir.filePath(QStringLiteral("report.pdf")));
    const QString other = QDir::toNativeSeparators(DialogFolders::defaultFolder());
    // Kinds with the same folder are grouped on one line: the two remembered ones first, then the
    // four still on the default folder.
    QCOMPARE(exportFolders(folders).split(u'\n'),
             QStringList({QDir::toNativeSeparators(dir.path()) + QStringLiteral(" (text, report)"),
                          other + QStringLiteral(" (XML, statistics, chart, recordings)")}));
}

// The box and windows are widgets, so this needs a full QApplication.
QTEST_MAIN(TestAboutBox)
#include "tst_aboutbox.moc"
