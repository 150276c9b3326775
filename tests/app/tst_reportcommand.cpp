// torvidane --open-capture FILE --report OUT.pdf, run as the user runs it and without a
// display: the PDF holds the capture's figures at the position given or saved, ".pdf" is forced
// onto the name, and a missing capture, a bad reference or a bad position end it with status 1
// and a message, leaving an existing file whole.
#include "tests/common/ExportFiles.h"
#include "tests/common/FrameBytes.h"
#include "tests/common/PdfText.h"
#include "tests/common/ProgramRun.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Three frames at 4300 rpm, delay 281 us, advance 5 at position 12 (12.8 at 20); two at
// 2100 rpm, delay 421 us, advance 7 at 12 (14 at 20).
QByteArray smallCapture()
{
    std::vector<std::uint8_t> bytes;
    for (int i = 0; i < 3; ++i)
        appendFrame(bytes, frameBytes(1, 1, 200, 10000, 125, 14));
    for (int i = 0; i < 2; ++i)
        appendFrame(bytes, frameBytes(1, 1, 300, 20000, 125, 14));
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

}  // namespace

class TestReportCommand : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void reportHoldsTheCapturesFigures_data();
    void reportHoldsTheCapturesFigures();
    void failureEndsWithAMessage_data();
    void failureEndsWithAMessage();

private:
    ProgramRun run(const QStringList& arguments);

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_capture;
};

void TestReportCommand::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_capture = m_dir->filePath(QStringLiteral("small.bin"));
    writeBytes(m_capture, smallCapture());
}

ProgramRun TestReportCommand::run(const QStringList& arguments)
{
    // The saved settings of this test alone.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir->filePath(QStringLiteral("config"))));
    return runProgram(QStringLiteral(PROGRAM_PATH), arguments);
}

void TestReportCommand::reportHoldsTheCapturesFigures_data()
{
    QTest::addColumn<QStringList>("extra");
    QTest::addColumn<QString>("position");
    QTest::addColumn<QStringList>("rows");
    QTest::newRow("default position")
        << QStringList() << "12°"
        << QStringList{"2100 2 7 7.0 7 7 0.0 421 12.5 14", "4300 3 5 5.0 5 5 0.0 281 12.5 14"};
    QTest::newRow("--sensor-pos 20") << QStringList{"--sensor-pos", "20"} << "20°"
                                     << QStringList{"2100 2 15 15.0 15 15 0.0 421 12.5 14",
                                                    "4300 3 13 13.0 13 13 0.0 281 12.5 14"};
}

void TestReportCommand::reportHoldsTheCapturesFigures()
{
    QFETCH(QStringList, extra);
    QFETCH(QString, position);
    QFETCH(QStringList, rows);
    const QString pdf = m_dir->filePath(QStringLiteral("report.pdf"));
    writeBytes(pdf, "an older report");
    const ProgramRun result =
        run(QStringList{"--open-capture", m_capture, "--report", m_dir->filePath("report.data")} +
            extra);
    QCOMPARE(result.exitCode, 0);
    QVERIFY2(!QFile::exists(m_dir->filePath("report.data")), "the extension is forced");
    QCOMPARE(pdfPages(pdf), 2);
    const QStringList lines = pdfLines(pdf);
    QVERIFY2(lines.contains(QStringLiteral("Capture small.bin")), qPrintable(lines.join(u'\n')));
    QVERIFY(lines.contains(QStringLiteral("Sensor position ") + position));
    QVERIFY(lines.contains(QStringLiteral("2 bins measured, 5 frames; no reference")));
    for (const QString& row : rows)
        QVERIFY2(lines.contains(row), qPrintable(row + u'\n' + lines.join(u'\n')));
}

void TestReportCommand::failureEndsWithAMessage_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");
    QTest::newRow("missing capture")
        << QStringList{"--open-capture", "CAPTURE/gone.bin", "--report", "OUT"}
        << "Cannot read file \"CAPTURE/gone.bin\"";
    QTest::newRow("no capture named") << QStringList{"--report", "OUT"} << "--report needs";
    QTest::newRow("position out of range")
        << QStringList{"--open-capture", "CAPTURE", "--report", "OUT", "--sensor-pos", "101"}
        << "--sensor-pos '101' is not a whole number";
    QTest::newRow("bad reference")
        << QStringList{"--open-capture", "CAPTURE", "--report", "OUT", "--reference", "CAPTURE"}
        << "Cannot read reference";
    QTest::newRow("folder missing")
        << QStringList{"--open-capture", "CAPTURE", "--report", "CAPTURE/no/such/report"}
        << "Cannot create file";
}

void TestReportCommand::failureEndsWithAMessage()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    const QString out = m_dir->filePath(QStringLiteral("old.pdf"));
    writeBytes(out, "an older report");
    for (QString& argument : arguments) {
        argument.replace(QStringLiteral("CAPTURE"), m_capture);
        argument.replace(QStringLiteral("OUT"), out);
    }
    message.replace(QStringLiteral("CAPTURE"), QDir::toNativeSeparators(m_capture));
    const ProgramRun result = run(arguments);
    QCOMPARE(result.exitCode, 1);
    QVERIFY2(result.err.contains(QStringLiteral("torvidane: ") + message), qPrintable(result.err));
    QCOMPARE(fileBytes(out), QByteArray("an older report"));
}

QTEST_GUILESS_MAIN(TestReportCommand)
#include "tst_reportcommand.moc"
