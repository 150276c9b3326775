// Files and folders whose names are not UTF-8 (a USB stick written by an older system), through
// the window's own commands with the file dialog answering as Qt's does, lossily: each kind of
// file is opened or saved by its bytes, and the status line shows the name readably. POSIX only.
#include "core/ProcessState.h"
#include "core/TextTable.h"
#include "storage/SystemPath.h"
#include "tests/common/FrameBytes.h"
#include "tests/common/ModalAnswer.h"
#include "tests/common/RawNames.h"
#include "tests/common/WindowOnPty.h"
#include "ui/commands/CaptureView.h"
#include "ui/commands/RecordingControl.h"
#include "ui/widgets/OpenDialog.h"
#include "ui/widgets/SaveDialog.h"
#include "ui/widgets/StatusPanel.h"

#include <QAction>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <optional>

namespace {

QByteArray frames(int count)
{
    std::vector<std::uint8_t> bytes;
    for (int i = 0; i < count; ++i)
        appendFrame(bytes, frameBytes(1, 1, 200, 10000, 125, 14));
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

}  // namespace

class TestRawFileNames : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void eachKindOfFile_data();
    void eachKindOfFile();

private:
    QByteArray here() const { return QFile::encodeName(m_dir->path()); }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<PseudoTerminal> m_pty;
    std::unique_ptr<ProgramWindows> m_windows;
    TForm1* m_window = nullptr;
};

void TestRawFileNames::initTestCase()
{
    prepareApplication();
}

void TestRawFileNames::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QCOMPARE(::mkdir((here() + '/' + RawFolder).constData(), 0755), 0);
    MissedTicks.store(0);
    SensorPos.store(DefaultSensorPos);
    openWindowOnPty(m_pty, m_windows, m_window);
}

void TestRawFileNames::cleanup()
{
    OpenDialog::setAnswer({});
    SaveDialog::setAnswer({});
    m_windows.reset();
    m_window = nullptr;
    m_pty.reset();
    // Qt's removal passes over names it cannot decode: removed by their bytes.
    ::nftw(
        here().constData(),
        [](const char* name, const struct stat*, int, FTW*) { return ::remove(name); }, 16,
        FTW_DEPTH | FTW_PHYS);
    m_dir.reset();
}

void TestRawFileNames::eachKindOfFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QByteArray>("name");     // what the dialog is answered with, as bytes
    QTest::addColumn<QByteArray>("written");  // the file written, for a save
    for (const char* save : {"text", "XML", "statistics", "recording"}) {
        const QByteArray extension = save == QByteArray("text")         ? ".txt"
                                     : save == QByteArray("XML")        ? ".vantorell"
                                     : save == QByteArray("statistics") ? ".csv"
                                                                        : ".bin";
        QTest::addRow("%s into such a folder", save)
            << save << RawFolder + "/table.dat" << RawFolder + "/table" + extension;
        QTest::addRow("%s over such a name", save)
            << save << RawFolder + "/s\xe9rie" + extension << RawFolder + "/s\xe9rie" + extension;
    }
    QTest::newRow("capture") << "capture" << RawFolder + '/' + RawFile << QByteArray();
    QTest::newRow("reference") << "reference"
                               << RawFolder +
                                      "/r\xe9"
                                      "f.txt"
                               << QByteArray();
}

void TestRawFileNames::eachKindOfFile()
{
    QFETCH(QString, kind);
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, written);
    const QByteArray target = here() + '/' + name;
    if (kind == QLatin1String("capture"))
        QVERIFY(writeRaw(target, frames(3)));
    else if (kind == QLatin1String("reference"))
        QVERIFY(writeRaw(
            target, QByteArray::fromStdString(formatTextTable(
                        {{"2000", "300", "12", "12", "14"}, {"3000", "300", "20", "12", "14"}}))));
    else if (written == name)
        QVERIFY(writeRaw(target, "an older file"));
    // The dialog answers as Qt does for such a name: each byte that is not UTF-8 as U+FFFD.
    const QString answer = QFile::decodeName(target);
    QVERIFY(answer.contains(QChar::ReplacementCharacter));
    OpenDialog::setAnswer([&](const OpenDialog&) { return std::optional<QString>(answer); });
    SaveDialog::setAnswer([&](const SaveDialog&) { return std::optional<QString>(answer); });
    // Any error box is taken down and kept, so that none is missed.
    const auto error = whenErrorBox();

    if (kind == QLatin1String("capture")) {
        m_window->OpenCapture1->trigger();
        QVERIFY2(error->isEmpty(), qPrintable(*error));
        QVERIFY(m_window->capture().shown());
        QCOMPARE(m_window->Panel1->text(), QStringLiteral("CAPTURE s\\xE9rie.bin: 3 frames"));
        return;
    }
    if (kind == QLatin1String("reference")) {
        m_window->OpenReference1->trigger();
        QVERIFY2(error->isEmpty(), qPrintable(*error));
        QVERIFY(m_window->reference().curve());
        QCOMPARE(pathBytes(m_window->reference().fileName()), target);
        return;
    }
    Table.FileBin(30, 300, 12, 125, 14);
    if (kind == QLatin1String("recording")) {
        m_window->RecordRaw1->trigger();
        QVERIFY2(error->isEmpty(), qPrintable(*error));
        QVERIFY(m_window->recording().recording());
        const QByteArray stream = frames(5);
        QVERIFY(m_pty->write(std::span(reinterpret_cast<const std::uint8_t*>(stream.constData()),
                                       std::size_t(stream.size()))));
        // The writer looks at its file's place a few times a second: one it could not find by
        // its bytes would end the recording as moved away.
        QTRY_COMPARE_WITH_TIMEOUT(readRaw(here() + '/' + written), stream, 10000);
        QVERIFY(m_window->recording().recording());
        m_window->StopRecording1->trigger();
        QVERIFY2(error->isEmpty(), qPrintable(*error));
        return;
    }
    QAction* command = kind == QLatin1String("text")  ? m_window->SaveAs1
                       : kind == QLatin1String("XML") ? m_window->Export1
                                                      : m_window->ExportStats1;
    command->trigger();
    QVERIFY2(error->isEmpty(), qPrintable(*error));
    const QByteArray bytes = readRaw(here() + '/' + written);
    QVERIFY2(bytes.contains("3000"), bytes.constData());
    QVERIFY(!bytes.contains("an older file"));
}

QTEST_MAIN(TestRawFileNames)
#include "tst_rawfilenames.moc"
