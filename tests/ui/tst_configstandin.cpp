// What stands in for the Config dialog until it is made keeps the ports and the position by the
// dialog's own rules, and the dialog made later holds exactly that record.
#include "ui/forms/ConfigStandIn.h"
#include "ui/forms/Startup.h"
#include "ui/forms/Unit2.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTest>

#include <functional>
#include <memory>

namespace {

using Steps = std::function<void(PortChoice&)>;

// Everything a PortChoice tells, as text, to compare two of them.
QString recordOf(const PortChoice& ports)
{
    QStringList parts;
    for (int i = 0; i < ports.portCount(); ++i)
        parts << ports.portAt(i);
    // The name is also asked for at selectedPort(), which is -1 when nothing is chosen, and at
    // portCount(), one past the end, so the answers out of range are compared too.
    return QStringLiteral("[%1] selected %2 at %3, \"%4\" found at %5 and %6, outside \"%7\"")
        .arg(parts.join(u','))
        .arg(ports.selectedPort())
        .arg(ports.position())
        .arg(ports.portAt(ports.selectedPort()))
        .arg(ports.findPort(QStringLiteral("/DEV/TTYUSB0")))
        .arg(ports.findPort(QStringLiteral("COM2")))
        .arg(ports.portAt(ports.portCount()));
}

}  // namespace

class TestConfigStandIn : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void keptAsTheDialogKeepsIt_data();
    void keptAsTheDialogKeepsIt();
    void dialogMadeOnceWhenFirstNeeded();
};

void TestConfigStandIn::initTestCase()
{
    prepareApplication();
}

void TestConfigStandIn::keptAsTheDialogKeepsIt_data()
{
    // A row carries calls instead of values, so that the same steps can be played on two separate
    // objects.
    QTest::addColumn<Steps>("steps");
    const QString usb = QStringLiteral("/dev/ttyUSB0");
    const QString link = QStringLiteral("/dev/serial/by-id/usb-FTDI_FT232R_TVD00042-if00-port0");
    QTest::newRow("as made") << Steps([](PortChoice&) {});
    QTest::newRow("cleared") << Steps([](PortChoice& p) { p.clearPorts(); });
    // usb and link are captured by value because the steps run after this function has returned.
    QTest::newRow("cleared, then listed") << Steps([=](PortChoice& p) {
        p.clearPorts();
        p.addPort(usb);
        p.addPort(link);
    });
    QTest::newRow("listed, one chosen") << Steps([=](PortChoice& p) {
        p.clearPorts();
        p.addPort(link);
        p.addPort(usb);
        p.selectPort(1);
        p.setPosition(15);
    });
    // Without clearPorts() the four starting names stay: index 2 is COM3 and the added port
    // becomes index 4.
    QTest::newRow("a port added to a chosen one") << Steps([=](PortChoice& p) {
        p.selectPort(2);
        p.addPort(usb);
    });
    QTest::newRow("chosen outside the list") << Steps([](PortChoice& p) { p.selectPort(7); });
    QTest::newRow("chosen below the list") << Steps([](PortChoice& p) { p.selectPort(-3); });
    QTest::newRow("position above 100") << Steps([](PortChoice& p) { p.setPosition(140); });
    QTest::newRow("position below 0") << Steps([](PortChoice& p) { p.setPosition(-5); });
}

void TestConfigStandIn::keptAsTheDialogKeepsIt()
{
    QFETCH(Steps, steps);
    TForm2 dialog;
    steps(dialog);
    TForm2* made = nullptr;
    // The lambda keeps the bare pointer in made as it hands it over, so the test can compare it
    // later and delete it.
    ConfigStandIn standIn([&] { return made = new TForm2; });
    steps(standIn);
    // Listing, choosing and positioning must all be possible without making the dialog.
    QVERIFY(!standIn.made());
    QCOMPARE(recordOf(standIn), recordOf(dialog));

    // Made now, the dialog holds the record, and shows it as one made first would.
    TForm2& later = standIn.dialog();
    // The test owns the dialog. Declared after standIn, owned is destroyed before it.
    const std::unique_ptr<TForm2> owned(made);
    QCOMPARE(&later, made);
    QCOMPARE(recordOf(later), recordOf(dialog));
    QCOMPARE(recordOf(standIn), recordOf(dialog));
    // The controls are compared besides the record, since they could show something else than the
    // record holds.
    QCOMPARE(later.ComboBox1->count(), dialog.ComboBox1->count());
    for (int i = 0; i < dialog.ComboBox1->count(); ++i)
        QCOMPARE(later.ComboBox1->itemText(i), dialog.ComboBox1->itemText(i));
    QCOMPARE(later.ComboBox1->currentText(), dialog.ComboBox1->currentText());
    QCOMPARE(later.Edit1->text(), dialog.Edit1->text());

    // From then on the dialog is the record.
    later.setPosition(33);
    QCOMPARE(standIn.position(), 33);
    standIn.clearPorts();
    QCOMPARE(later.portCount(), 0);
}

void TestConfigStandIn::dialogMadeOnceWhenFirstNeeded()
{
    int makings = 0;
    // Declared before standIn, so the dialog outlives it. A second making would replace the first
    // dialog and destroy it.
    std::unique_ptr<TForm2> made;
    ConfigStandIn standIn([&] {
        ++makings;
        made = std::make_unique<TForm2>();
        return made.get();
    });
    standIn.clearPorts();
    standIn.addPort(QStringLiteral("/dev/ttyS0"));
    QCOMPARE(makings, 0);
    TForm2& first = standIn.dialog();
    QCOMPARE(&standIn.dialog(), &first);
    QCOMPARE(makings, 1);
    QVERIFY(standIn.made());
    // Recorded before the dialog existed; clearPorts() had removed the starting names, so it
    // stands at index 0.
    QCOMPARE(first.portAt(0), QStringLiteral("/dev/ttyS0"));
}

QTEST_MAIN(TestConfigStandIn)
#include "tst_configstandin.moc"
