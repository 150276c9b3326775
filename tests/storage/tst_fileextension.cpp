// The extension rule of the exports: what replaces what, and where a dot does not count.
#include "storage/FileName.h"
#include "storage/StorageNames.h"

#include <QTest>

// Runs forceExtension over a table of names: each row gives a name, the wanted extension and the
// name expected back, and Qt Test calls the body once per row. The rows fix the rule that a dot
// starts an extension only after the last slash, backslash or drive colon. No file is touched,
// since only the text of the name matters.
class TestFileExtension : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void forcesExtension_data();
    void forcesExtension();
};

void TestFileExtension::forcesExtension_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("ext");
    QTest::addColumn<QString>("result");

    const QString txt = QString::fromLatin1(TextExportExtension);
    const QString xml = QString::fromLatin1(XmlExportExtension);
    // The expected names below are written out in full, so the two constants are pinned first; a
    // mismatch ends this method before a row is added.
    QCOMPARE(txt, QStringLiteral(".txt"));
    QCOMPARE(xml, QStringLiteral(".vantorell"));

    QTest::newRow("replace csv") << "C:\\data\\run.csv" << txt << "C:\\data\\run.txt";
    QTest::newRow("append") << "C:\\data\\run" << txt << "C:\\data\\run.txt";
    QTest::newRow("dot in folder") << "C:\\my.data\\run" << txt << "C:\\my.data\\run.txt";
    QTest::newRow("bare") << "run" << txt << "run.txt";
    QTest::newRow("already txt") << "run.txt" << txt << "run.txt";
    // Only what follows the last dot goes: .csv is replaced and .old stays.
    QTest::newRow("two dots") << "run.old.csv" << txt << "run.old.txt";
    QTest::newRow("trailing dot") << "run." << txt << "run.txt";
    // The colon ends the folder part as a slash does, so the dot in a.b is no extension and .txt
    // is appended.
    QTest::newRow("dot before drive colon") << "a.b:run" << txt << "a.b:run.txt";
    QTest::newRow("unix dot in folder")
        << "/home/u/my.data/run" << txt << "/home/u/my.data/run.txt";
    QTest::newRow("unix replace") << "/home/u/run.csv" << txt << "/home/u/run.txt";
    QTest::newRow("xml replace txt") << "C:\\data\\run.txt" << xml << "C:\\data\\run.vantorell";
    QTest::newRow("xml dot in folder") << "C:\\my.data\\run" << xml << "C:\\my.data\\run.vantorell";
    QTest::newRow("xml unchanged") << "/tmp/run.vantorell" << xml << "/tmp/run.vantorell";
    QTest::newRow("xml unix folder")
        << "/home/u/my.data/run" << xml << "/home/u/my.data/run.vantorell";
}

void TestFileExtension::forcesExtension()
{
    QFETCH(QString, name);
    QFETCH(QString, ext);
    QFETCH(QString, result);
    QCOMPARE(forceExtension(name, ext), result);
}

QTEST_GUILESS_MAIN(TestFileExtension)
#include "tst_fileextension.moc"
