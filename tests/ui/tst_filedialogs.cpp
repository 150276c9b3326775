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
#include "ui/commands/ReportCommands.h"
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
        kindOf("PDF report", FileKind::Report, window.reports().pdfDialog()),
        kindOf("chart picture", FileKind::Chart, window.reports().pngDialog()),
    };
}

// The rows of the tables, in the order of kindsOfFile.
constexpr const char* KindNames[] = {"text table", "XML table", "statistics", "recording",
                                     "capture",    "reference", "PDF report", "chart picture"};
constexpr FileKind KindOrder[] = {FileKind::TextTable, FileKind::XmlTable, FileKind::Statistics,
                                  FileKind::Recording, FileKind::Capture,  FileKind::Reference,
                                  FileKind::Report,    FileKind::Chart};

// What a stored value left unused must still be after the run; Port and SensorPos likewise.
const QString Garbage = QStringLiteral("::not a folder");

// Stored values, by name; %1 stands for the test's folder.
using Values = QList<std::pair<const char*, QString>>;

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
    // The windows on a store holding an earlier run's port and position and values, shown on a
    // capture (no port, no box).
    void showWindow(const Values& values);
    // The settings as the store keeps them, in its own file and format.
    std::unique_ptr<QSettings> stored() const
    {
        auto settings =
            std::make_unique<QSettings>(Form1->settings().fileName(), Form1->settings().format());
        if (!Form1->settings().group().isEmpty())
            settings->beginGroup(Form1->settings().group());
        return settings;
    }
    QVariant storedValue(const char* name) const
    {
        return stored()->value(QString::fromLatin1(name));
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

void TestFileDialogs::showWindow(const Values& values)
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
    MoreSettings more;
    for (const auto& [name, value] : values)
        more.emplace_back(name, QString(value).replace(QStringLiteral("%1"), m_dir->path()));
    Form1->settings().write(QStringLiteral("/dev/ttyS9"), 20, more);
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
    const FileKind chosenKind = KindOrder[index];
    Values values;
    for (const FileKind kind : KindOrder)
        values.append(
            {folderValueName(kind), kind == chosenKind ? QStringLiteral("%1/earlier") : Garbage});
    showWindow(values);
    if (QTest::currentTestFailed())
        return;
    const std::vector<KindOfFile> kinds = kindsOfFile(*Form1);
    QCOMPARE(kinds.size(), std::size(KindNames));
    const KindOfFile& kind = kinds[std::size_t(index)];
    QCOMPARE(QByteArray(kind.name), QByteArray(KindNames[index]));
    QCOMPARE(int(kind.kind), int(chosenKind));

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
            QCOMPARE(storedValue(folderValueName(other.kind)).toString(), Garbage);
    }
    QCOMPARE(storedValue(PortValueName).toString(), QStringLiteral("/dev/ttyS9"));
    QCOMPARE(storedValue(SensorPosValueName).toString(), QStringLiteral("20"));
}

void TestFileDialogs::noDialogLeavesTheStoreAlone_data()
{
    QTest::addColumn<Values>("folders");
    QTest::newRow("none stored") << Values();
    QTest::newRow("one stored") << Values{{CaptureFolderValueName, QStringLiteral("%1/earlier")}};
    QTest::newRow("gone, a file, garbage")
        << Values{{TextFolderValueName, QStringLiteral("%1/gone")},
                  {XmlFolderValueName, QStringLiteral("%1/run.bin")},
                  {StatsFolderValueName, Garbage}};
}

void TestFileDialogs::noDialogLeavesTheStoreAlone()
{
    QFETCH(Values, folders);
    showWindow(folders);
    if (QTest::currentTestFailed())
        return;
    std::vector<std::pair<QString, QVariant>> was;
    for (const FileKind kind : KindOrder) {
        const QString name = QString::fromLatin1(folderValueName(kind));
        was.emplace_back(name, stored()->contains(name) ? stored()->value(name) : QVariant());
    }

    QVERIFY(Form1->close());
    // Each folder value as it was, and none written where none was.
    for (const auto& [name, value] : was) {
        QCOMPARE(stored()->contains(name), value.isValid());
        if (value.isValid())
            QCOMPARE(stored()->value(name), value);
    }
    QCOMPARE(storedValue(PortValueName).toString(), QStringLiteral("/dev/ttyS9"));
    QCOMPARE(storedValue(SensorPosValueName).toString(), QStringLiteral("20"));
}

QTEST_MAIN(TestFileDialogs)
#include "tst_filedialogs.moc"
