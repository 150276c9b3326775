// Each file dialog of the window opens in the folder its kind of file was left in at an earlier
// run, a choice made in it is saved at close beside the other settings, and a run that uses no
// dialog leaves the stored folders as they were.
#include "core/ProcessState.h"
#include "storage/DialogFolders.h"
#include "storage/StorageNames.h"
#include "tests/common/ExportFiles.h"
#include "tests/common/FrameBytes.h"
#include "tests/common/ProgramWindows.h"
#include "ui/commands/CaptureView.h"
#include "ui/commands/RecordingControl.h"
#include "ui/widgets/OpenDialog.h"
#include "ui/widgets/SaveDialog.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace {

// One kind of file and its dialog in the window: what it offers on opening, and a choice made
// in it (a test answering for the user).
struct KindOfFile {
    const char* name;
    FileKind kind;
    bool open;
    std::function<QString()> proposed;
    std::function<bool()> execute;
};

template <typename Dialog>
KindOfFile kindOf(const char* name, FileKind kind, Dialog& dialog)
{
    return {name, kind, std::is_same_v<Dialog, OpenDialog>,
            [&dialog] { return dialog.proposedName(); }, [&dialog] { return dialog.Execute(); }};
}

std::vector<KindOfFile> kindsOfFile(TForm1& window)
{
    return {
        kindOf("text table", FileKind::TextTable, window.SaveDialog1),
        kindOf("XML table", FileKind::XmlTable, window.SaveDialog2),
        kindOf("statistics", FileKind::Statistics, window.SaveDialog3),
        kindOf("recording", FileKind::Recording, window.recording().dialog()),
        kindOf("capture", FileKind::Capture, window.capture().dialog()),
        kindOf("reference", FileKind::Reference, window.reference().dialog()),
    };
}

// The rows of the tables, in the order of kindsOfFile.
constexpr const char* KindNames[] = {"text table", "XML table", "statistics",
                                     "recording",  "capture",   "reference"};

// What a stored value left unused must still be after the run; Port and SensorPos likewise.
const QByteArray Garbage = "::not a folder";

}  // namespace

class TestFileDialogs : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void dialogOpensWhereItsKindWasLeft_data();
    void dialogOpensWhereItsKindWasLeft();
    void noDialogLeavesTheStoreAlone_data();
    void noDialogLeavesTheStoreAlone();

private:
    QString path(const QString& name) const { return m_dir->filePath(name); }
    // The windows on a store that holds content, shown on a capture (no port, no box).
    void showWindow(const QByteArray& content);
    QVariant storedValue(const char* name) const
    {
        QSettings settings(Form1->settings().fileName(), QSettings::IniFormat);
        return settings.value(QString::fromLatin1(name));
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<ProgramWindows> m_windows;
};

void TestFileDialogs::initTestCase()
{
    prepareApplication();
}

void TestFileDialogs::cleanup()
{
    OpenDialog::setAnswer({});
    SaveDialog::setAnswer({});
    m_windows.reset();
    m_dir.reset();
}

void TestFileDialogs::showWindow(const QByteArray& content)
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("earlier")));
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("chosen")));
    std::vector<std::uint8_t> frames;
    appendFrame(frames, frameBytes(1, 1, 200, 10000, 125, 14));
    const QString capture = path(QStringLiteral("run.bin"));
    writeBytes(capture,
               QByteArray(reinterpret_cast<const char*>(frames.data()), qsizetype(frames.size())));

    SensorPos.store(DefaultSensorPos);
    m_windows = std::make_unique<ProgramWindows>();
    writeBytes(Form1->settings().fileName(),
               QByteArray(content).replace("%1", QFile::encodeName(m_dir->path())));
    Form1->setStartCapture(capture);
    Form1->show();
    QVERIFY(QTest::qWaitForWindowExposed(Form1));
    QVERIFY(Form1->capture().shown());
}

void TestFileDialogs::dialogOpensWhereItsKindWasLeft_data()
{
    QTest::addColumn<int>("index");
    for (std::size_t i = 0; i < std::size(KindNames); ++i)
        QTest::newRow(KindNames[i]) << int(i);
}

void TestFileDialogs::dialogOpensWhereItsKindWasLeft()
{
    QFETCH(int, index);
    // The kind's folder from an earlier run; every other kind's value is garbage.
    QByteArray content = "[General]\nPort=/dev/ttyS9\nSensorPos=20\n";
    {
        ProgramWindows windows;
        const KindOfFile kind = kindsOfFile(*windows.window())[std::size_t(index)];
        for (const KindOfFile& other : kindsOfFile(*windows.window()))
            content += QByteArray(folderValueName(other.kind)) + '=' +
                       (other.kind == kind.kind ? QByteArray("%1/earlier") : Garbage) + '\n';
    }
    showWindow(content);
    if (QTest::currentTestFailed())
        return;
    const std::vector<KindOfFile> kinds = kindsOfFile(*Form1);
    QCOMPARE(kinds.size(), std::size(KindNames));
    const KindOfFile& kind = kinds[std::size_t(index)];
    QCOMPARE(QByteArray(kind.name), QByteArray(KindNames[index]));

    for (const KindOfFile& other : kinds) {
        const QString folder = other.kind == kind.kind ? path(QStringLiteral("earlier"))
                                                       : DialogFolders::defaultFolder();
        const QString offered = other.proposed();
        QCOMPARE(other.open ? offered : QFileInfo(offered).absolutePath(), folder);
    }

    const QString chosen = path(QStringLiteral("chosen/file"));
    OpenDialog::setAnswer([&](const OpenDialog&) { return std::optional<QString>(chosen); });
    SaveDialog::setAnswer([&](const SaveDialog&) { return std::optional<QString>(chosen); });
    QVERIFY(kind.execute());
    QCOMPARE(QFileInfo(kind.proposed()).absolutePath(), path(QStringLiteral("chosen")));

    QVERIFY(Form1->close());
    QCOMPARE(storedValue(folderValueName(kind.kind)).toString(), path(QStringLiteral("chosen")));
    for (const KindOfFile& other : kinds) {
        if (other.kind != kind.kind)
            QCOMPARE(storedValue(folderValueName(other.kind)).toString(),
                     QString::fromLatin1(Garbage));
    }
    QCOMPARE(storedValue(PortValueName).toString(), QStringLiteral("/dev/ttyS9"));
    QCOMPARE(storedValue(SensorPosValueName).toString(), QStringLiteral("20"));
}

void TestFileDialogs::noDialogLeavesTheStoreAlone_data()
{
    QTest::addColumn<QByteArray>("folders");
    QTest::newRow("none stored") << QByteArray();
    QTest::newRow("one stored") << QByteArray("CaptureFolder=%1/earlier\n");
    QTest::newRow("gone, a file, garbage")
        << QByteArray("TextFolder=%1/gone\nXmlFolder=%1/run.bin\nStatsFolder=") + Garbage + '\n';
}

void TestFileDialogs::noDialogLeavesTheStoreAlone()
{
    QFETCH(QByteArray, folders);
    showWindow("[General]\nPort=/dev/ttyS9\nSensorPos=20\n" + folders);
    if (QTest::currentTestFailed())
        return;
    QSettings before(Form1->settings().fileName(), QSettings::IniFormat);
    QStringList names;
    for (const KindOfFile& kind : kindsOfFile(*Form1))
        names << QString::fromLatin1(folderValueName(kind.kind));
    std::vector<QVariant> was;
    for (const QString& name : names)
        was.push_back(before.value(name));

    QVERIFY(Form1->close());
    QSettings after(Form1->settings().fileName(), QSettings::IniFormat);
    for (std::size_t i = 0; i < was.size(); ++i)
        QCOMPARE(after.value(names[qsizetype(i)]), was[i]);
    QCOMPARE(after.value(QString::fromLatin1(PortValueName)).toString(),
             QStringLiteral("/dev/ttyS9"));
    QCOMPARE(after.value(QString::fromLatin1(SensorPosValueName)).toString(), QStringLiteral("20"));
    // None of the folders is written where none was.
    if (folders.isEmpty()) {
        for (const QString& key : after.allKeys())
            QVERIFY2(!names.contains(key), qPrintable(key));
    }
}

QTEST_MAIN(TestFileDialogs)
#include "tst_filedialogs.moc"
