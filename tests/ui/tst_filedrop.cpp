// A file dropped on a window: one local file is taken and handed on; none, several, or a web
// address are refused as the drag comes over and never handed on.
#include "ui/widgets/FileDrop.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QTest>
#include <QUrl>
#include <QWidget>

// Runs one table of URL lists through two checks: the function that picks a path out of mime data,
// called directly, and a widget fitted with the drop handler and sent real drag events. Both read
// the expected path from the same row, where an empty one stands for a refusal.
class TestFileDrop : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void oneLocalFile_data();
    void oneLocalFile();
    void dropHandsTheFileOn_data();
    void dropHandsTheFileOn();
};

namespace {

void addRows()
{
    QTest::addColumn<QList<QUrl>>("urls");
    QTest::addColumn<QString>("file");
    QTest::newRow("one file") << QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/runs/a.bin"))}
                              << "/runs/a.bin";
    // Two files are refused outright; expecting "" rules out taking /a.bin as the first.
    QTest::newRow("two files") << QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/a.bin")),
                                              QUrl::fromLocalFile(QStringLiteral("/b.bin"))}
                               << "";
    QTest::newRow("a web address")
        << QList<QUrl>{QUrl(QStringLiteral("https://example.org/a.bin"))} << "";
    QTest::newRow("nothing") << QList<QUrl>() << "";
}

}  // namespace

void TestFileDrop::oneLocalFile_data()
{
    addRows();
}

void TestFileDrop::oneLocalFile()
{
    QFETCH(QList<QUrl>, urls);
    QFETCH(QString, file);
    QMimeData data;
    data.setUrls(urls);
    // Qt compares a null QString equal to an empty one, so either passes for a refusal.
    QCOMPARE(droppedFile(&data), file);
    QCOMPARE(droppedFile(nullptr), QString());
}

void TestFileDrop::dropHandsTheFileOn_data()
{
    addRows();
}

void TestFileDrop::dropHandsTheFileOn()
{
    QFETCH(QList<QUrl>, urls);
    QFETCH(QString, file);
    QWidget window;
    QStringList opened;
    new FileDrop(&window, [&opened](const QString& path) { opened << path; });
    // QWidget has drops off by default, and without them the enter event would not be delivered.
    QVERIFY(window.acceptDrops());
    QMimeData data;
    data.setUrls(urls);
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &enter);
    QCOMPARE(enter.isAccepted(), !file.isEmpty());
    // Sent after the enter because QApplication passes a drop to the widget that accepted the
    // drag.
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &drop);
    // Comparing the whole list also catches a path handed on twice.
    QCOMPARE(opened, file.isEmpty() ? QStringList() : QStringList{file});
}

QTEST_MAIN(TestFileDrop)
#include "tst_filedrop.moc"
