// `cmake --install` into a temporary prefix, and the tree it leaves checked as a user's desktop
// would see it: exactly the expected files, programs that answer --version, a menu entry and
// metadata that their validators accept, icons of the sizes their folders claim, and manual
// pages that name every option the programs' --help lists.
#include "core/Version.h"

#include <QDir>
#include <QDirIterator>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Drives the expected binaries and manual pages as well as the option check, so a new program is
// covered there by adding its name. The version test has its own rows, because the expected text
// differs in capitals.
const QStringList Programs{QStringLiteral("torvidane"), QStringLiteral("torvidane-sim"),
                           QStringLiteral("torvidane-decode")};
// Used for both the expected file list and the image checks, so a size added here needs an
// installed icon that passes both.
const QList<int> IconSizes{16, 22, 24, 32, 48, 64, 128, 256, 512};

// The defaults describe a failed run. An exit code of 0 therefore means that the program started,
// ended in time and did not crash, and the tests need no separate look at finished.
struct Run {
    bool finished = false;
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs a program to its end and collects its output, blocking for at most 60 seconds.
Run run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    Run result;
    // The wait fails if the program can't be started or is still running after 60 seconds. A crash
    // does end the wait, so the exit status has to be checked too; otherwise its exit code would
    // be taken for a real one.
    result.finished =
        process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit;
    result.exitCode = result.finished ? process.exitCode() : -1;
    // Read after a failure too, so that the test's message can show what the program printed.
    result.out = QString::fromLocal8Bit(process.readAllStandardOutput());
    result.err = QString::fromLocal8Bit(process.readAllStandardError());
    return result;
}

// A tool the check needs; scripts/deps.sh installs each of them.
QString tool(const char* name)
{
    return QStandardPaths::findExecutable(QString::fromLatin1(name));
}

// The first arg() replaces both %1 marks and the second fills %2, so 48 gives the folder 48x48.
QString iconPath(int size)
{
    return QStringLiteral("share/icons/hicolor/%1x%1/apps/%2.png")
        .arg(size)
        .arg(QString::fromLatin1(DesktopId));
}

// How roff writes an option name in a manual page: every "-" escaped.
QString roffOption(const QString& option)
{
    QString escaped = option;
    return escaped.replace(QLatin1String("-"), QLatin1String("\\-"));
}

}  // namespace

// initTestCase installs once into the temporary prefix, and the other tests inspect that tree.
// They don't change it, so they don't depend on one another's order.
class TestInstall : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void exactlyTheExpectedFiles();
    void programsAnswerVersion_data();
    void programsAnswerVersion();
    void desktopEntryIsValid();
    void metainfoIsValid();
    void iconsHaveTheirSizes_data();
    void iconsHaveTheirSizes();
    void manualPagesNameEveryOption_data();
    void manualPagesNameEveryOption();

private:
    QString installed(const QString& relative) const { return m_prefix.filePath(relative); }

    // The folder is removed with this object, so the installed tree lasts for the whole run and is
    // gone afterwards.
    QTemporaryDir m_prefix;
};

// Qt Test calls this slot before the others and skips them if it fails, so they can rely on a
// complete installation. CMAKE_COMMAND and BUILD_DIR have to be string literals defined by the
// build, and that build directory must already be built.
void TestInstall::initTestCase()
{
    QVERIFY(m_prefix.isValid());
    const Run install =
        run(QStringLiteral(CMAKE_COMMAND), {QStringLiteral("--install"), QStringLiteral(BUILD_DIR),
                                            QStringLiteral("--prefix"), m_prefix.path()});
    QVERIFY2(install.exitCode == 0, qPrintable(install.out + install.err));
}

void TestInstall::exactlyTheExpectedFiles()
{
    QStringList expected;
    for (const QString& program : Programs) {
        expected << QStringLiteral("bin/") + program;
        expected << QStringLiteral("share/man/man1/%1.1.gz").arg(program);
    }
    const QString id = QString::fromLatin1(DesktopId);
    expected << QStringLiteral("share/applications/%1.desktop").arg(id)
             << QStringLiteral("share/metainfo/%1.metainfo.xml").arg(id)
             << QStringLiteral("share/doc/torvidane/copyright")
             << QStringLiteral("share/doc/torvidane/changelog.gz");
    for (const int size : IconSizes)
        expected << iconPath(size);

    QStringList found;
    // Hidden files are included, so a stray dot file in the tree fails the comparison as well.
    QDirIterator files(m_prefix.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext())
        found << QDir(m_prefix.path()).relativeFilePath(files.next());
    // The iterator gives no fixed order, so both lists are sorted. The comparison then catches a
    // missing file as well as an extra one.
    found.sort();
    expected.sort();
    QCOMPARE(found, expected);
    for (const QString& program : Programs)
        QVERIFY(QFileInfo(installed(QStringLiteral("bin/") + program)).isExecutable());
}

void TestInstall::programsAnswerVersion_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("version");
    const QString number = QString::fromLatin1(ProgramVersion);
    QTest::newRow("torvidane") << "torvidane" << QStringLiteral("Torvidane ") + number;
    QTest::newRow("torvidane-sim") << "torvidane-sim" << QStringLiteral("torvidane-sim ") + number;
    QTest::newRow("torvidane-decode")
        << "torvidane-decode" << QStringLiteral("torvidane-decode ") + number;
}

void TestInstall::programsAnswerVersion()
{
    QFETCH(QString, program);
    const Run result = run(installed(QStringLiteral("bin/") + program), {"--version"});
    QCOMPARE(result.exitCode, 0);
    // Trimming removes the line end; the rest must be the name and ProgramVersion and nothing
    // more.
    QTEST(result.out.trimmed(), "version");
}

void TestInstall::desktopEntryIsValid()
{
    const QString validator = tool("desktop-file-validate");
    QVERIFY2(!validator.isEmpty(), "desktop-file-validate is missing (desktop-file-utils)");
    const QString entry = installed(QStringLiteral("share/applications/%1.desktop").arg(DesktopId));
    const Run result = run(validator, {entry});
    // Output of any kind fails the test even when the exit code is 0, so a mere warning from the
    // validator is not let through.
    QVERIFY2(result.exitCode == 0 && result.out.isEmpty() && result.err.isEmpty(),
             qPrintable(result.out + result.err));

    // It starts the installed program and names the installed icon.
    QFile file(entry);
    QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Text));
    const QString text = QString::fromUtf8(file.readAll());
    // The line breaks on both sides pin the whole line: "Exec=torvidane-sim" or
    // "TryExec=torvidane" would not match.
    QVERIFY(text.contains(QLatin1String("\nExec=torvidane\n")));
    QVERIFY(text.contains(QStringLiteral("\nIcon=%1\n").arg(DesktopId)));
}

void TestInstall::metainfoIsValid()
{
    const QString validator = tool("appstreamcli");
    QVERIFY2(!validator.isEmpty(), "appstreamcli is missing (appstream)");
    const QString metainfo =
        installed(QStringLiteral("share/metainfo/%1.metainfo.xml").arg(DesktopId));
    // Without network access the result doesn't depend on whether linked pages can be reached, and
    // without colour the output is plain text for the search below.
    const Run result = run(validator, {QStringLiteral("validate"), QStringLiteral("--no-net"),
                                       QStringLiteral("--no-color"), metainfo});
    QVERIFY2(result.exitCode == 0, qPrintable(result.out + result.err));
    // Looks for warning and error lines in the output as well, so the exit code alone does not
    // decide.
    QVERIFY2(!result.out.contains(QLatin1String("W: ")) && !result.out.contains("E: "),
             qPrintable(result.out));

    QFile file(metainfo);
    QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Text));
    const QString text = QString::fromUtf8(file.readAll());
    // The match stops after the version because further attributes may follow it. Raising
    // ProgramVersion therefore needs a release entry in the metadata.
    QVERIFY(text.contains(QStringLiteral("<release version=\"%1\"").arg(ProgramVersion)));
    QVERIFY(text.contains(QStringLiteral("desktop-id\">%1.desktop<").arg(DesktopId)));
}

void TestInstall::iconsHaveTheirSizes_data()
{
    QTest::addColumn<int>("size");
    for (const int size : IconSizes)
        QTest::addRow("%dx%d", size, size) << size;
}

void TestInstall::iconsHaveTheirSizes()
{
    QFETCH(int, size);
    const QImage icon(installed(iconPath(size)));
    // The image is null if the file is missing or can't be decoded, so this has to pass before its
    // pixels are read.
    QVERIFY(!icon.isNull());
    QCOMPARE(icon.size(), QSize(size, size));
    QVERIFY(icon.hasAlphaChannel());
    // Drawn, not blank: the corner is see-through and the middle is not.
    QCOMPARE(qAlpha(icon.pixel(0, 0)), 0);
    int opaque = 0;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            opaque += qAlpha(icon.pixel(x, y)) == 255 ? 1 : 0;
    // More than a fifth of the pixels must be fully opaque; half-transparent edges don't count. At
    // 16x16 the limit is 256 / 5 = 51 in whole numbers, so 52 are needed.
    QVERIFY2(opaque > size * size / 5, qPrintable(QString::number(opaque)));
}

void TestInstall::manualPagesNameEveryOption_data()
{
    QTest::addColumn<QString>("program");
    for (const QString& program : Programs)
        QTest::newRow(qPrintable(program)) << program;
}

void TestInstall::manualPagesNameEveryOption()
{
    QFETCH(QString, program);
    const QString gzip = tool("gzip");
    QVERIFY(!gzip.isEmpty());
    // With -dc gzip writes the unpacked page to standard output and leaves the installed file as
    // it is.
    const Run page = run(gzip, {QStringLiteral("-dc"),
                                installed(QStringLiteral("share/man/man1/%1.1.gz").arg(program))});
    QCOMPARE(page.exitCode, 0);
    QVERIFY(page.out.contains(QStringLiteral(".TH %1 \"1\"").arg(program.toUpper())));
    QVERIFY(page.out.contains(QStringLiteral(".SH NAME\n%1 \\- ").arg(program)));

    const Run help = run(installed(QStringLiteral("bin/") + program), {"--help"});
    QCOMPARE(help.exitCode, 0);
    QSet<QString> options;
    // Finds long options in the help text. The lookbehind stops a match from starting inside a
    // word or a longer run of dashes, and the closing letter keeps a trailing dash out. Short
    // options such as -h are not collected.
    const QRegularExpression option(QStringLiteral("(?<![\\w-])--[a-z][a-z-]*[a-z]"));
    for (const auto& match : option.globalMatch(help.out))
        options.insert(match.captured());
    // Guards the loop below, which would pass without checking anything if the pattern found no
    // options.
    QVERIFY2(options.size() >= 2, qPrintable(help.out));
    QVERIFY(options.contains(QStringLiteral("--help")));
    // The page is searched for the escaped spelling, so --help must stand there as \-\-help.
    for (const QString& name : options)
        QVERIFY2(page.out.contains(roffOption(name)), qPrintable(name));
}

QTEST_GUILESS_MAIN(TestInstall)
#include "tst_install.moc"
