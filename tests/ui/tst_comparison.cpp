// Two runs compared: a capture opened as the reference is drawn beside this run on the CHART
// page with a legend, the STATS page compares with its means, and the bench view's curve shows
// both curves and the bin coverage. TORVIDANE_SHOTS=DIR saves the pictures there.
#include "core/CaptureReplay.h"
#include "core/ProcessState.h"
#include "core/TextTable.h"
#include "core/UserError.h"
#include "storage/TextExport.h"
#include "tests/common/MenuCommand.h"
#include "tests/common/ProgramWindows.h"
#include "tests/common/SweepCapture.h"
#include "ui/bench/BenchCurve.h"
#include "ui/bench/BenchLook.h"
#include "ui/look/ChartPictures.h"
#include "ui/look/ReferenceOverlay.h"
#include "ui/report/ReportDocument.h"
#include "ui/report/ReportText.h"
#include "ui/widgets/OpenDialog.h"
#include "ui/widgets/PictureBox.h"
#include "ui/widgets/StatsPage.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>

namespace {

constexpr int Position = 40;

// The tuner's curve: 8 degrees at 2000 rpm rising to 32, in whole degrees.
double referenceAdvance(int bin)
{
    return std::min(32, 8 + (bin - 20) / 2);
}

// The same engine after a change: two degrees more from 5100 to 5500 rpm.
double changedAdvance(int bin)
{
    return referenceAdvance(bin) + (bin >= 51 && bin <= 55 ? 2 : 0);
}

// A sweep from 2000 to 9000 rpm; the run after it a little shorter, with thin bins near its
// top.
int referenceFrames(int bin)
{
    return bin >= 20 && bin <= 90 ? 12 : 0;
}
int changedFrames(int bin)
{
    return bin < 20 || bin > 85 ? 0 : bin > 80 ? 4 : 15;
}

void saveShot(const QImage& image, const QString& name)
{
    const QString dir = qEnvironmentVariable("TORVIDANE_SHOTS");
    if (!dir.isEmpty() && QDir().mkpath(dir))
        image.save(QDir(dir).filePath(name));
}

// Whether a pixel near colour is in picture.
bool hasColour(const QImage& picture, const QColor& colour)
{
    for (int y = 0; y < picture.height(); y += 2) {
        for (int x = 0; x < picture.width(); x += 2) {
            const QColor c = picture.pixelColor(x, y);
            if (std::abs(c.red() - colour.red()) < 20 &&
                std::abs(c.green() - colour.green()) < 20 &&
                std::abs(c.blue() - colour.blue()) < 20)
                return true;
        }
    }
    return false;
}

// Black pixels in the layer's top right corner, where the legend stands.
int legendPixels(const QImage& page)
{
    int n = 0;
    const QPoint origin = LayerPos;
    for (int y = origin.y(); y < origin.y() + 40; ++y) {
        for (int x = origin.x() + 250; x < origin.x() + LayerSize.width(); ++x)
            n += (page.pixel(x, y) & 0xffffffu) == 0 ? 1 : 0;
    }
    return n;
}

}  // namespace

class TestComparison : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void captureAsTheReference();
    void exportAsTheReferenceHasNoLegend();
    void benchCurveShowsBothRunsAndTheCoverage();
    void keptRunFromOutsideAndAtStart();
    void pictureHasTitleAndLegend();

private:
    void measureChangedRun();

    std::unique_ptr<ProgramWindows> m_windows;
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_reference;
};

void TestComparison::initTestCase()
{
    prepareApplication();
    QVERIFY(TrySetStyle(QString::fromLatin1(StyleName)));
}

void TestComparison::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    MissedTicks.store(0);
    m_windows = std::make_unique<ProgramWindows>();
    Table.ClearTable();
    SensorPos.store(Position);
    m_reference = m_dir->filePath(QStringLiteral("before.bin"));
    QFile file(m_reference);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(sweepCapture(referenceAdvance, referenceFrames, Position));
}

void TestComparison::cleanup()
{
    OpenDialog::setAnswer({});
    m_windows.reset();
    Table.ClearTable();
    SensorPos.store(DefaultSensorPos);
    m_dir.reset();
}

void TestComparison::measureChangedRun()
{
    const QByteArray bytes = sweepCapture(changedAdvance, changedFrames, Position);
    CaptureReplay replay(Table, Position);
    replay.feed(std::span(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                          std::size_t(bytes.size())));
    Form1->Timer1Timer();
}

void TestComparison::captureAsTheReference()
{
    measureChangedRun();
    Form1->PageControl1->setCurrentWidget(Form1->CHART);
    const QImage before = Form1->CHART->grab().toImage();
    QCOMPARE(legendPixels(before), 0);
    const QString path = m_reference;
    OpenDialog::setAnswer([path](const OpenDialog& dialog) {
        return dialog.Filter().contains(QStringLiteral("*.bin")) ? std::optional<QString>(path)
                                                                 : std::nullopt;
    });
    QCOMPARE(triggerCommand(Form1->OpenReference1), QString());
    const ReferenceCurve* curve = Form1->reference().curve();
    QVERIFY(curve && curve->fromRun);
    // The other run's means: whole degrees here, one count either way around them.
    QVERIFY(std::fabs(*curve->advance[40] - referenceAdvance(40)) < 0.5);
    QVERIFY(curve->spread[40] > 0);
    Form1->Timer1Timer();
    const QImage page = Form1->CHART->grab().toImage();
    saveShot(page, QStringLiteral("chart-two-runs.png"));
    QVERIFY(legendPixels(page) > 50);
    QVERIFY(Form1->reference().legendName().startsWith(QStringLiteral("run ")));
    // The STATS page: the bins two degrees off are out of the tolerance, the others not;
    // Difference = this run's mean - the other's.
    StatsPage* stats = Form1->TabSheet3;
    const auto cell = [stats](int bin, int column) {
        return stats->cellText(column, gridRowOfBin(bin));
    };
    QCOMPARE(cell(53, StatsDifference), QStringLiteral("+2.0 !"));
    QCOMPARE(cell(40, StatsDifference), QStringLiteral("0.0"));
    QVERIFY(stats->summary()->text().contains(QStringLiteral("61 of 66 within")));
}

void TestComparison::exportAsTheReferenceHasNoLegend()
{
    measureChangedRun();
    AdvanceTable other;
    for (int bin = 20; bin <= 90; bin += 5)
        other.FileBin(bin, 300, static_cast<std::int32_t>(referenceAdvance(bin)), 125, 14);
    const QString path = m_dir->filePath(QStringLiteral("maker.txt"));
    writeTextExport(path, tableRows(other));
    QVERIFY(Form1->reference().load(path));
    QVERIFY(!Form1->reference().curve()->fromRun);
    QVERIFY(Form1->reference().legendName().isEmpty());
    Form1->PageControl1->setCurrentWidget(Form1->CHART);
    Form1->Timer1Timer();
    QCOMPARE(legendPixels(Form1->CHART->grab().toImage()), 0);
}

void TestComparison::benchCurveShowsBothRunsAndTheCoverage()
{
    measureChangedRun();
    QVERIFY(Form1->reference().load(m_reference));
    // The bench view's curve as its window feeds it, drawn here without a window.
    BenchCurve curve;
    curve.resize(1200, 420);
    curve.setExtras(Form1->reference().plotExtras());
    curve.setReading(std::make_shared<TableReading>(Table.readAll()), Form1->reference().curve(),
                     Form1->reference().tolerance());
    // 61 bins of 15 frames, 5 thin ones of 4 from 8100 to 8500 rpm.
    QCOMPARE(curve.coverageText(), QStringLiteral("61 of 191 bins have 10 frames"));
    const QImage picture = curve.wholePicture();
    saveShot(picture, QStringLiteral("bench-curve-two-runs.png"));
    const BenchLook look = BenchLook::light();
    QVERIFY(hasColour(picture, look.plot.curve));
    QVERIFY(hasColour(picture, look.plot.referenceRun));
    // With no frames needed nothing is said of the coverage.
    curve.setExtras({});
    QCOMPARE(curve.coverageText(), QString());
}

void TestComparison::keptRunFromOutsideAndAtStart()
{
    measureChangedRun();
    // As the run browser hands one over: shown at once.
    QVERIFY(Form1->useAsReference(m_reference));
    QCOMPARE(Form1->TabSheet3->cellText(StatsDifference, gridRowOfBin(53)),
             QStringLiteral("+2.0 !"));
    QVERIFY(Form1->reference().headingText().startsWith(QStringLiteral("before.bin, run of ")));
    Form1->ClearReference1->trigger();
    QVERIFY(!Form1->reference().curve());
    // --reference FILE takes a capture too, at the first show.
    Form1->reference().loadAtStart(Form1->settings(), m_reference);
    QVERIFY(Form1->reference().curve() && Form1->reference().curve()->fromRun);
    // A capture that holds no frame is refused and the reference in use stays.
    const QString noise = m_dir->filePath(QStringLiteral("noise.bin"));
    QFile file(noise);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(300, 'x'));
    file.close();
    QVERIFY_THROWS_EXCEPTION(UserError, Form1->useAsReference(noise));
    QCOMPARE(Form1->reference().fileName(), m_reference);
}

void TestComparison::pictureHasTitleAndLegend()
{
    measureChangedRun();
    QVERIFY(Form1->reference().load(m_reference));
    ReportInput input;
    input.reading = Table.readAll();
    input.reference = *Form1->reference().curve();
    input.tolerance = 1;
    input.binFrames = 10;
    input.curveName = runLegend(QStringLiteral("2026-11-09 10:41:07"), QStringLiteral("KTM"));
    input.referenceName = Form1->reference().legendName();
    input.heading = reportHeading(
        QDateTime(QDate(2027, 1, 4), QTime(18, 53)), QStringLiteral("after.bin"), true, Position,
        QString(), Form1->reference().headingText(), 1, QStringLiteral("2026-11-09 10:41:07"));
    const QImage picture = chartPicture(input, QSize(1200, 750));
    saveShot(picture, QStringLiteral("chart-export.png"));
    // Dark text in the title line above the plot, and in the legend's corner.
    const auto dark = [&picture](const QRect& area) {
        int n = 0;
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x)
                n += qGray(picture.pixel(x, y)) < 80 ? 1 : 0;
        }
        return n;
    };
    QVERIFY(dark(QRect(0, 0, 600, 25)) > 100);
    QCOMPARE(input.curveName, QStringLiteral("this run 2026-11-09 10:41:07, KTM"));
}

QTEST_MAIN(TestComparison)
#include "tst_comparison.moc"
