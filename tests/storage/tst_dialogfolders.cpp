// The folder each kind of file dialog opens in, kept in the settings: a stored folder that is
// still there is used, anything else falls back quietly to the default folder, and only the
// folders chosen in this run are written back.
#include "storage/DialogFolders.h"
#include "storage/SettingsStore.h"
#include "storage/StorageNames.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace {

constexpr FileKind AllKinds[] = {FileKind::TextTable,  FileKind::XmlTable, FileKind::Recording,
                                 FileKind::Statistics, FileKind::Capture,  FileKind::Reference,
                                 FileKind::Report,     FileKind::Chart};

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

class TestDialogFolders : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void storedFolderRead_data();
    void storedFolderRead();
    void choiceReplacesStoredFolder();
    void valueNamesAreDistinct();

private:
    QString path(const QString& name) const { return m_dir->filePath(name); }
    QString storeName() const { return path(QStringLiteral("settings.ini")); }
    SettingsStore store() const { return SettingsStore(storeName(), QSettings::IniFormat); }

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_startFolder;
};

void TestDialogFolders::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("kept")));
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("locked")));
    QFile file(path(QStringLiteral("file.txt")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    // A relative name must not be taken against whatever the current folder happens to be.
    m_startFolder = QDir::currentPath();
    QVERIFY(QDir::setCurrent(m_dir->path()));
}

void TestDialogFolders::cleanup()
{
    QFile::setPermissions(path(QStringLiteral("locked")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QDir::setCurrent(m_startFolder);
    m_dir.reset();
}

void TestDialogFolders::storedFolderRead_data()
{
    // stored: the line's value as the settings file holds it, %1 standing for the test's folder.
    // used: the folder the dialogs open in, %1 likewise; empty for the default folder.
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QString>("used");
    QTest::newRow("folder still there") << QByteArray("%1/kept") << QStringLiteral("%1/kept");
    QTest::newRow("folder written untidily") << QByteArray("%1//kept/./") << "%1/kept";
    QTest::newRow("folder removed") << QByteArray("%1/gone") << QString();
    QTest::newRow("a file in its place") << QByteArray("%1/file.txt") << QString();
    QTest::newRow("relative name") << QByteArray("kept") << QString();
    QTest::newRow("garbage text") << QByteArray("::%%\\x1 not a folder") << QString();
    QTest::newRow("empty") << QByteArray("") << QString();
    QTest::newRow("a number, not a text")
        << QByteArray("@Variant(\\0\\0\\0\\x2\\0\\0\\0\\x5)") << QString();
    QTest::newRow("a list, not a text") << QByteArray("%1/kept, %1/kept") << QString();
    QTest::newRow("too long") << QByteArray("/") + QByteArray(5000, 'a') << QString();
    QTest::newRow("folder that cannot be listed") << QByteArray("%1/locked") << QString();
}

void TestDialogFolders::storedFolderRead()
{
    QFETCH(QByteArray, stored);
    QFETCH(QString, used);
    if (QTest::currentDataTag() == QByteArray("folder that cannot be listed")) {
#ifdef Q_OS_UNIX
        if (geteuid() == 0)
            QSKIP("root lists every folder");
#else
        QSKIP("a folder's permissions here do not keep its owner from listing it");
#endif
        QVERIFY(QFile::setPermissions(path(QStringLiteral("locked")), QFile::WriteOwner));
    }
    const QByteArray here = QFile::encodeName(m_dir->path());
    QByteArray content = "[General]\nPort=COM3\nSensorPos=15\n";
    for (const FileKind kind : AllKinds)
        content +=
            QByteArray(folderValueName(kind)) + '=' + QByteArray(stored).replace("%1", here) + '\n';
    {
        QFile file(storeName());
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(content), content.size());
    }

    DialogFolders folders;
    folders.load(store());
    const QString expected =
        used.isEmpty() ? DialogFolders::defaultFolder() : used.arg(m_dir->path());
    for (const FileKind kind : AllKinds)
        QCOMPARE(folders.folder(kind), expected);
    // Reading neither writes nor reports; nothing is to be saved until a dialog is used, and the
    // port and the position read as before.
    QVERIFY(folders.stored().empty());
    QCOMPARE(readAll(storeName()), content);
    const StoredSettings settings = store().read();
    QCOMPARE(settings.port, QStringLiteral("COM3"));
    QCOMPARE(int(settings.sensorPos), 15);
}

void TestDialogFolders::choiceReplacesStoredFolder()
{
    store().write(QStringLiteral("COM3"), 15,
                  {{CaptureFolderValueName, path(QStringLiteral("kept"))},
                   {ReferenceFolderValueName, path(QStringLiteral("kept"))}});
    DialogFolders folders;
    folders.load(store());
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("other")));
    folders.remember(FileKind::Capture, path(QStringLiteral("other/run.bin")));
    QCOMPARE(folders.folder(FileKind::Capture), path(QStringLiteral("other")));
    QCOMPARE(folders.folder(FileKind::Reference), path(QStringLiteral("kept")));
    QCOMPARE(folders.folder(FileKind::TextTable), DialogFolders::defaultFolder());
    // Only the folder chosen is written back; the other stored one stays as the store has it.
    // Compared by the names' texts: the same name's literal may lie at two addresses.
    const MoreSettings stored = folders.stored();
    QCOMPARE(stored.size(), std::size_t(1));
    QCOMPARE(QByteArray(stored.front().first), QByteArray(CaptureFolderValueName));
    QCOMPARE(stored.front().second, path(QStringLiteral("other")));
    store().writeMore(folders.stored());
    DialogFolders next;
    next.load(store());
    QCOMPARE(next.folder(FileKind::Capture), path(QStringLiteral("other")));
    QCOMPARE(next.folder(FileKind::Reference), path(QStringLiteral("kept")));
    QCOMPARE(store().read().port, QStringLiteral("COM3"));
    // A folder chosen in this run and removed since falls back as a stored one does.
    QVERIFY(QDir(path(QStringLiteral("other"))).removeRecursively());
    QCOMPARE(folders.folder(FileKind::Capture), DialogFolders::defaultFolder());
}

void TestDialogFolders::valueNamesAreDistinct()
{
    QStringList names;
    for (const FileKind kind : AllKinds)
        names << QString::fromLatin1(folderValueName(kind));
    names.removeDuplicates();
    QCOMPARE(names.size(), qsizetype(std::size(AllKinds)));
    QCOMPARE(std::size(AllKinds), FileKindCount);
    QVERIFY(!names.contains(QString::fromLatin1(PortValueName)));
    QVERIFY(!names.contains(QString::fromLatin1(SensorPosValueName)));
}

QTEST_GUILESS_MAIN(TestDialogFolders)
#include "tst_dialogfolders.moc"
