// The configuration dialog and the two message dialogs: layout, texts, the spinner, closing,
// placement, and the configuration dialog under LoadSettings and SaveSettings.
#include "storage/SettingsStore.h"
#include "ui/forms/Startup.h"
#include "ui/forms/Unit2.h"
#include "ui/forms/Unit3.h"
#include "ui/forms/Unit4.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QFile>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

#include <memory>

namespace {

// The main window is declared first, so it is built before the forms that take it as parent and
// destroyed after them. In the other order its destructor would delete its children, which are
// members here and not heap objects.
struct Dialogs {
    QWidget mainWindow;
    TForm2 form2{&mainWindow};
    TForm3 form3{&mainWindow};
    TForm4 form4{&mainWindow};

    // Form numbers as the data rows give them; any number other than 2 or 3 means form4, here and
    // in ok().
    QDialog* dialog(int number)
    {
        switch (number) {
            case 2:
                return &form2;
            case 3:
                return &form3;
            default:
                return &form4;
        }
    }
    QPushButton* ok(int number)
    {
        return number == 2 ? form2.Button1 : number == 3 ? form3.Button1 : form4.Button1;
    }
};

// The texts as the box shows them, which can be shorter than the names portAt() returns.
QStringList Entries(const QComboBox* box)
{
    QStringList entries;
    for (int i = 0; i < box->count(); ++i)
        entries << box->itemText(i);
    return entries;
}

}  // namespace

class TestDialogs : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void dialogFrames_data();
    void dialogFrames();
    void layout_data();
    void layout();
    void messagesShowInFull_data();
    void messagesShowInFull();
    void configurationStartsAsDesigned();

    void spinnerArrows_data();
    void spinnerArrows();
    void arrowKeysStepFromField();
    void fieldCannotBeTyped();
    void setPositionClamps();

    void okCloses_data();
    void okCloses();
    void escapeDoesNotClose();
    void closeBoxKeepsChanges();
    void showModalResults();
    void focusStartsOnOkAndFollowsTabOrder();
    void placementIsKeptBetweenShowings();

    void portListKeepsSelection();
    void findIgnoresCase();
    void portNamesShowAsTheSystemNamesThem_data();
    void portNamesShowAsTheSystemNamesThem();
    void openListFitsTheLongestName();
    void emptyListOpensAndCloses();
    void loadAndSaveThroughDialog();

private:
    // Made anew before each test function and each data row, so no position, port list or
    // placement carries over from one to the next.
    std::unique_ptr<Dialogs> m_dialogs;
    // Lives as long as the test object, because the settings path set in initTestCase() points
    // into it for the whole run.
    QTemporaryDir m_storeDir;
};

void TestDialogs::initTestCase()
{
    QVERIFY(m_storeDir.isValid());
    // Comes before prepareApplication() because setPath() does not affect QSettings objects that
    // already exist.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_storeDir.path());
    // The dialogs are tested as the program shows them: its fonts and its visual style.
    prepareApplication();
    // Checked on its own, so that a style sheet missing from the resources is told apart from a
    // style that fails to apply.
    QVERIFY(QFile::exists(QStringLiteral(":/style/AmethystKamri.qss")));
    QVERIFY(TrySetStyle(QString::fromLatin1(StyleName)));
}

void TestDialogs::init()
{
    m_dialogs = std::make_unique<Dialogs>();
    // Small enough that a dialog centred over it stays on the offscreen screen (800 x 600), where
    // Qt would otherwise push it back inside.
    m_dialogs->mainWindow.setGeometry(150, 100, 500, 400);
}

void TestDialogs::cleanup()
{
    m_dialogs.reset();
}

void TestDialogs::dialogFrames_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QSize>("size");
    QTest::newRow("Form2") << 2 << "Config Port" << QSize(471, 242);
    QTest::newRow("Form3") << 3 << "ERROR" << QSize(421, 186);
    QTest::newRow("Form4") << 4 << "ERROR" << QSize(503, 184);
}

void TestDialogs::dialogFrames()
{
    QFETCH(int, number);
    QFETCH(QString, title);
    QFETCH(QSize, size);
    QDialog* dialog = m_dialogs->dialog(number);

    QCOMPARE(dialog->windowTitle(), title);
    // Size, minimum and maximum are all equal, so the dialog cannot be resized.
    QCOMPARE(dialog->size(), size);
    QCOMPARE(dialog->minimumSize(), size);
    QCOMPARE(dialog->maximumSize(), size);
    const Qt::WindowFlags flags = dialog->windowFlags();
    QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(flags.testFlag(Qt::WindowTitleHint));
    QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowContextHelpButtonHint));
    QVERIFY(!dialog->isVisible());
    QCOMPARE(dialog->parentWidget(), &m_dialogs->mainWindow);
    // This is the font of the dialog itself; its controls set their own, which layout() checks.
    QCOMPARE(dialog->font().family(), QStringLiteral("Tahoma"));
    QCOMPARE(dialog->font().pixelSize(), 11);
}

void TestDialogs::layout_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("text");
    // True for the labels only: their width depends on the font, while the other controls must
    // match the rectangle exactly.
    QTest::addColumn<bool>("mayGrow");

    QTest::newRow("Form2 Label1") << 2 << "Label1" << QRect(24, 35, 123, 28) << "COM PORT" << true;
    QTest::newRow("Form2 ComboBox1")
        << 2 << "ComboBox1" << QRect(184, 32, 145, 36) << "COM1" << false;
    QTest::newRow("Form2 Label2") << 2 << "Label2" << QRect(24, 99, 152, 28) << "Sensor position"
                                  << true;
    QTest::newRow("Form2 Edit1") << 2 << "Edit1" << QRect(184, 96, 81, 36) << "12" << false;
    // The text is empty because the spinner shows none; layout() compares no text for it.
    QTest::newRow("Form2 UpDown1")
        << 2 << "UpDown1" << QRect(265, 96, 64, 36) << QString() << false;
    QTest::newRow("Form2 Label3") << 2 << "Label3" << QRect(360, 99, 51, 28) << "[deg]" << true;
    QTest::newRow("Form2 Button1") << 2 << "Button1" << QRect(184, 160, 113, 49) << "OK" << false;
    QTest::newRow("Form3 Label1") << 3 << "Label1" << QRect(40, 40, 327, 28)
                                  << QString::fromUtf8("НЯМА ВАЛИДЕН КОМ ПОРТ") << true;
    QTest::newRow("Form3 Button1") << 3 << "Button1" << QRect(152, 96, 113, 49) << "OK" << false;
    QTest::newRow("Form4 Label1") << 4 << "Label1" << QRect(40, 40, 426, 28)
                                  << QString::fromUtf8("ГРЕШКА ПРИ ОТВАРЯНЕ НА ПОРТА") << true;
    QTest::newRow("Form4 Button1") << 4 << "Button1" << QRect(200, 96, 113, 49) << "OK" << false;
}

void TestDialogs::layout()
{
    QFETCH(int, number);
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    QFETCH(QString, text);
    QFETCH(bool, mayGrow);
    // The lookup goes by object name, so each control must carry the name given in its row, and
    // renaming one fails here.
    auto* control = m_dialogs->dialog(number)->findChild<QWidget*>(name);
    QVERIFY(control);

    // Labels keep their place and height; they may only be wider than designed.
    if (mayGrow) {
        QCOMPARE(control->pos(), geometry.topLeft());
        QCOMPARE(control->height(), geometry.height());
        QVERIFY(control->width() >= geometry.width());
    } else {
        QCOMPARE(control->geometry(), geometry);
    }

    // The text is read in the way of each kind of control. The spinner matches none of these casts
    // and passes without a text check.
    if (auto* label = qobject_cast<QLabel*>(control)) {
        QCOMPARE(label->text(), text);
        QVERIFY(!label->wordWrap());
    } else if (auto* button = qobject_cast<QPushButton*>(control)) {
        QCOMPARE(button->text(), text);
    } else if (auto* edit = qobject_cast<QLineEdit*>(control)) {
        QCOMPARE(edit->text(), text);
    } else if (auto* box = qobject_cast<QComboBox*>(control)) {
        QCOMPARE(box->currentText(), text);
    }

    if (!qobject_cast<UpDownSpinner*>(control)) {
        const QFont font = control->font();
        // font() gives the family asked for and QFontInfo the one really used: Times New Roman is
        // requested and Liberation Serif is drawn. Both are checked, because another substitute
        // would change the text widths.
        QCOMPARE(font.family(), QStringLiteral("Times New Roman"));
        QCOMPARE(font.pixelSize(), 24);
        QVERIFY(font.bold());
        QVERIFY(font.italic());
        QCOMPARE(QFontInfo(font).family(), QStringLiteral("Liberation Serif"));
    }
}

void TestDialogs::messagesShowInFull_data()
{
    QTest::addColumn<int>("number");
    // 21, 22 and 23 stand for the three labels of Form2; 3 and 4 are the forms with a single
    // label.
    QTest::newRow("Form2 Label1") << 21;
    QTest::newRow("Form2 Label2") << 22;
    QTest::newRow("Form2 Label3") << 23;
    QTest::newRow("Form3") << 3;
    QTest::newRow("Form4") << 4;
}

void TestDialogs::messagesShowInFull()
{
    QFETCH(int, number);
    Dialogs* d = m_dialogs.get();
    QLabel* label = number == 3    ? d->form3.Label1
                    : number == 4  ? d->form4.Label1
                    : number == 21 ? d->form2.Label1
                    : number == 22 ? d->form2.Label2
                                   : d->form2.Label3;
    QDialog* dialog = number == 3   ? static_cast<QDialog*>(&d->form3)
                      : number == 4 ? static_cast<QDialog*>(&d->form4)
                                    : static_cast<QDialog*>(&d->form2);
    // Measured with the label's own font, so the check follows the font actually in use and not
    // the designed width.
    const QFontMetrics metrics(label->font());
    QVERIFY2(label->width() >= metrics.horizontalAdvance(label->text()),
             qPrintable(QStringLiteral("width %1, text %2")
                            .arg(label->width())
                            .arg(metrics.horizontalAdvance(label->text()))));
    QVERIFY(label->height() >= metrics.height());
    // Still inside the dialog.
    QVERIFY(label->geometry().right() < dialog->width());
}

void TestDialogs::configurationStartsAsDesigned()
{
    TForm2& form = m_dialogs->form2;
    QCOMPARE(Entries(form.ComboBox1), (QStringList{"COM1", "COM2", "COM3", "COM4"}));
    QCOMPARE(form.ComboBox1->currentIndex(), 0);
    QVERIFY(!form.ComboBox1->isEditable());
    QCOMPARE(form.position(), 12);
    QCOMPARE(form.Edit1->text(), QStringLiteral("12"));
    QVERIFY(form.Edit1->isReadOnly());
    QVERIFY(form.Edit1->alignment().testFlag(Qt::AlignRight));
    for (QPushButton* button :
         {m_dialogs->form2.Button1, m_dialogs->form3.Button1, m_dialogs->form4.Button1}) {
        // In a QDialog push buttons are autoDefault unless told otherwise, and Return pressed in
        // another control would then press OK. All three forms switch that off.
        QVERIFY(!button->autoDefault());
        QVERIFY(!button->isDefault());
    }
    // With auto-repeat an arrow held down goes on stepping.
    QVERIFY(form.UpDown1->decreaseButton()->autoRepeat());
    QVERIFY(form.UpDown1->increaseButton()->autoRepeat());
    QCOMPARE(form.UpDown1->decreaseButton()->arrowType(), Qt::LeftArrow);
    QCOMPARE(form.UpDown1->increaseButton()->arrowType(), Qt::RightArrow);
}

void TestDialogs::spinnerArrows_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<bool>("increase");
    QTest::addColumn<int>("clicks");
    QTest::addColumn<int>("result");
    QTest::newRow("down one") << 12 << false << 1 << 11;
    QTest::newRow("up three") << 12 << true << 3 << 15;
    // Five clicks from 2 give 1, 0, 0, 0, 0: the spinner stops at the end and does not wrap round
    // to 100.
    QTest::newRow("down to zero and stop") << 2 << false << 5 << 0;
    QTest::newRow("down at zero") << 0 << false << 1 << 0;
    // From 98 the clicks give 99, 100 and then 100 three more times.
    QTest::newRow("up to 100 and stop") << 98 << true << 5 << 100;
    QTest::newRow("up at 100") << 100 << true << 1 << 100;
}

void TestDialogs::spinnerArrows()
{
    QFETCH(int, start);
    QFETCH(bool, increase);
    QFETCH(int, clicks);
    QFETCH(int, result);
    TForm2& form = m_dialogs->form2;
    form.show();
    form.setPosition(start);
    QToolButton* arrow = increase ? form.UpDown1->increaseButton() : form.UpDown1->decreaseButton();
    for (int i = 0; i < clicks; ++i)
        QTest::mouseClick(arrow, Qt::LeftButton);
    // The record and the field are compared separately, since an arrow has to change both.
    QCOMPARE(form.position(), result);
    QCOMPARE(form.Edit1->text(), QString::number(result));
}

void TestDialogs::arrowKeysStepFromField()
{
    TForm2& form = m_dialogs->form2;
    form.show();
    // Steps from the starting 12: up to 13, then twice down to 11. The keys go to the field, not
    // to the spinner, and stop at 0 and 100 as the arrows do.
    QTest::keyClick(form.Edit1, Qt::Key_Up);
    QCOMPARE(form.Edit1->text(), QStringLiteral("13"));
    QTest::keyClick(form.Edit1, Qt::Key_Down);
    QTest::keyClick(form.Edit1, Qt::Key_Down);
    QCOMPARE(form.position(), 11);
    QCOMPARE(form.Edit1->text(), QStringLiteral("11"));
    form.setPosition(100);
    QTest::keyClick(form.Edit1, Qt::Key_Up);
    QCOMPARE(form.Edit1->text(), QStringLiteral("100"));
    form.setPosition(0);
    QTest::keyClick(form.Edit1, Qt::Key_Down);
    QCOMPARE(form.Edit1->text(), QStringLiteral("0"));
}

void TestDialogs::fieldCannotBeTyped()
{
    TForm2& form = m_dialogs->form2;
    form.show();
    form.Edit1->setFocus();
    QTest::keyClicks(form.Edit1, QStringLiteral("55"));
    QTest::keyClick(form.Edit1, Qt::Key_Backspace);
    // The cursor is put at the end before Backspace and at the start before Delete, so each key
    // has a digit beside it that it could remove.
    QTest::keyClick(form.Edit1, Qt::Key_End);
    QTest::keyClick(form.Edit1, Qt::Key_Backspace);
    QTest::keyClick(form.Edit1, Qt::Key_Home);
    QTest::keyClick(form.Edit1, Qt::Key_Delete);
    QTest::keyClick(form.Edit1, Qt::Key_X, Qt::ControlModifier);
    QCOMPARE(form.Edit1->text(), QStringLiteral("12"));
    QCOMPARE(form.position(), 12);
}

void TestDialogs::setPositionClamps()
{
    TForm2& form = m_dialogs->form2;
    // Values outside 0 to 100 are taken as the nearest end: 150 becomes 100 and -5 becomes 0.
    // Nothing is refused.
    form.setPosition(150);
    QCOMPARE(form.position(), 100);
    QCOMPARE(form.Edit1->text(), QStringLiteral("100"));
    form.setPosition(-5);
    QCOMPARE(form.position(), 0);
    QCOMPARE(form.Edit1->text(), QStringLiteral("0"));
    form.setPosition(44);
    QCOMPARE(form.Edit1->text(), QStringLiteral("44"));
}

void TestDialogs::okCloses_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<int>("key");  // 0: a mouse click
    // Three forms with four ways to press OK each, twelve rows in all.
    for (int number : {2, 3, 4}) {
        const QByteArray form = "Form" + QByteArray::number(number);
        QTest::newRow(form + " click") << number << 0;
        QTest::newRow(form + " Return") << number << int(Qt::Key_Return);
        QTest::newRow(form + " Enter") << number << int(Qt::Key_Enter);
        QTest::newRow(form + " Space") << number << int(Qt::Key_Space);
    }
}

void TestDialogs::okCloses()
{
    QFETCH(int, number);
    QFETCH(int, key);
    QDialog* dialog = m_dialogs->dialog(number);
    // The keys are sent to the OK button itself, the control that has the focus when the dialog
    // opens.
    QPushButton* ok = m_dialogs->ok(number);
    m_dialogs->mainWindow.show();
    dialog->show();
    QVERIFY(dialog->isVisible());
    if (key == 0)
        QTest::mouseClick(ok, Qt::LeftButton);
    else
        QTest::keyClick(ok, Qt::Key(key));
    // No waiting is needed: QTest delivers the click or key to the widget before it returns.
    QVERIFY(!dialog->isVisible());
    QCOMPARE(dialog->result(), int(QDialog::Accepted));
}

void TestDialogs::escapeDoesNotClose()
{
    for (int number : {2, 3, 4}) {
        QDialog* dialog = m_dialogs->dialog(number);
        dialog->show();
        // QDialog by itself rejects on Escape, so each of the three forms has to hold that back.
        QTest::keyClick(dialog, Qt::Key_Escape);
        QVERIFY(dialog->isVisible());
        dialog->hide();
    }
}

void TestDialogs::closeBoxKeepsChanges()
{
    TForm2& form = m_dialogs->form2;
    m_dialogs->mainWindow.show();
    form.show();
    form.ComboBox1->setCurrentIndex(2);
    QTest::mouseClick(form.UpDown1->increaseButton(), Qt::LeftButton);
    // close() sends the close event that the window's close box would, and the dialog ends as
    // Rejected. OK ends it as Accepted, but the choices are kept either way.
    QVERIFY(form.close());
    QVERIFY(!form.isVisible());
    QCOMPARE(form.result(), int(QDialog::Rejected));

    // Nothing is reset by closing or by opening again.
    QCOMPARE(form.selectedPort(), 2);
    // One click up from the starting 12.
    QCOMPARE(form.position(), 13);
    form.show();
    QCOMPARE(form.ComboBox1->currentText(), QStringLiteral("COM3"));
    QCOMPARE(form.Edit1->text(), QStringLiteral("13"));
    QCOMPARE(form.portCount(), 4);
}

void TestDialogs::showModalResults()
{
    TForm2& form = m_dialogs->form2;
    m_dialogs->mainWindow.show();
    // exec() blocks until the dialog closes, so the click is queued first; the zero timer fires
    // once exec() runs its event loop. If the click did not close the dialog, exec() would not
    // return.
    QTimer::singleShot(0, &form, [&] { QTest::mouseClick(form.Button1, Qt::LeftButton); });
    // 1 is the value of QDialog::Accepted, here as a plain number because it is what callers of
    // exec() get.
    QCOMPARE(form.exec(), 1);
    QTimer::singleShot(0, &form, [&] { form.close(); });
    QCOMPARE(form.exec(), int(QDialog::Rejected));
    QTimer::singleShot(0, &m_dialogs->form3,
                       [&] { QTest::keyClick(m_dialogs->form3.Button1, Qt::Key_Return); });
    QCOMPARE(m_dialogs->form3.exec(), 1);
}

void TestDialogs::focusStartsOnOkAndFollowsTabOrder()
{
    TForm2& form = m_dialogs->form2;
    form.show();
    // QApplication::focusWidget() is null until the window is active, so the activation is awaited
    // first.
    QVERIFY(QTest::qWaitForWindowActive(&form));
    QCOMPARE(QApplication::focusWidget(), form.Button1);

    QList<QWidget*> order;
    QWidget* widget = form.Button1;
    // The focus chain is a ring that also holds widgets Tab passes over, so only those accepting
    // Tab focus are collected. The limit of ten ends the loop on a wrong chain and leaves the
    // failure to the comparison.
    do {
        if (widget->focusPolicy() & Qt::TabFocus)
            order << widget;
        widget = widget->nextInFocusChain();
    } while (widget != form.Button1 && order.size() < 10);
    // The order starts at OK, goes on to the port list and the position field, and ends at the
    // spinner.
    QCOMPARE(order, (QList<QWidget*>{form.Button1, form.ComboBox1, form.Edit1, form.UpDown1}));

    // The next opening gives the focus back to the control that had it.
    form.Edit1->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), form.Edit1);
    form.hide();
    form.show();
    // The offscreen platform does not activate a window shown again, as a window manager
    // would; the field is what activation gives the focus to.
    QCOMPARE(form.focusWidget(), form.Edit1);
}

void TestDialogs::placementIsKeptBetweenShowings()
{
    QWidget& mainWindow = m_dialogs->mainWindow;
    mainWindow.show();
    QVERIFY(QTest::qWaitForWindowExposed(&mainWindow));
    TForm4& form = m_dialogs->form4;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));

    // Frame rectangles are compared, title bars included. Up to 4 pixels, across and down added
    // together, are allowed.
    const QPoint offset = form.frameGeometry().center() - mainWindow.frameGeometry().center();
    QVERIFY2(offset.manhattanLength() <= 4,
             qPrintable(QStringLiteral("off centre by %1,%2").arg(offset.x()).arg(offset.y())));

    // The user drags the dialog away: the window system moves it, not the program.
    const QPoint dragged(30, 40);
    form.windowHandle()->setFramePosition(dragged);
    // The window system reports the move by an event, so the position is polled until it arrives.
    QTRY_COMPARE(form.frameGeometry().topLeft(), dragged);
    form.hide();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // Centring belongs to the first showing only: doing it again at every show would lose the
    // place the user chose.
    QCOMPARE(form.frameGeometry().topLeft(), dragged);
}

void TestDialogs::portListKeepsSelection()
{
    TForm2& form = m_dialogs->form2;
    form.clearPorts();
    QCOMPARE(form.portCount(), 0);
    // -1 means that no port is selected, as with the index of a QComboBox.
    QCOMPARE(form.selectedPort(), -1);
    form.addPort(QStringLiteral("COM7"));
    form.addPort(QStringLiteral("COM3"));
    // Entries in the order added, and nothing selected until someone selects.
    QCOMPARE(Entries(form.ComboBox1), (QStringList{"COM7", "COM3"}));
    // A QComboBox left to itself selects the first entry put into an empty list. Here the
    // selection must stay empty, or a port nobody chose would be used and saved.
    QCOMPARE(form.selectedPort(), -1);
    QCOMPARE(form.ComboBox1->currentText(), QString());
    form.selectPort(1);
    form.addPort(QStringLiteral("COM10"));
    // A new port goes to the end, so the chosen index still means COM3.
    QCOMPARE(form.selectedPort(), 1);
    QCOMPARE(form.portAt(1), QStringLiteral("COM3"));
    QCOMPARE(form.portAt(2), QStringLiteral("COM10"));
}

void TestDialogs::portNamesShowAsTheSystemNamesThem_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("shown");
    // A leading /dev/ is dropped, and for a by-id link its directories too; the Windows device
    // prefix goes as well. What is left of a pseudo-terminal keeps its pts/, and a path outside
    // /dev stays whole.
    QTest::newRow("USB adapter") << "/dev/ttyUSB0"
                                 << "ttyUSB0";
    QTest::newRow("modem device") << "/dev/ttyACM1"
                                  << "ttyACM1";
    QTest::newRow("already a system name") << "ttyS10"
                                           << "ttyS10";
    QTest::newRow("Windows") << "COM3"
                             << "COM3";
    QTest::newRow("Windows device path") << "\\\\.\\COM3"
                                         << "COM3";
    QTest::newRow("an adapter's by-id link") << "/dev/serial/by-id/usb-FT-0"
                                             << "usb-FT-0";
    QTest::newRow("pseudo-terminal") << "/dev/pts/7"
                                     << "pts/7";
    QTest::newRow("outside /dev") << "/tmp/sim/ttyUSB0"
                                  << "/tmp/sim/ttyUSB0";
}

void TestDialogs::portNamesShowAsTheSystemNamesThem()
{
    QFETCH(QString, name);
    QFETCH(QString, shown);
    TForm2& form = m_dialogs->form2;
    form.clearPorts();
    // A first entry puts the name under test at index 1, so an answer of 0 from findPort() cannot
    // pass for a match.
    form.addPort(QStringLiteral("COM1"));
    form.addPort(name);
    QCOMPARE(form.ComboBox1->itemText(1), shown);
    // The program goes on working with the name itself: opening, saving, finding.
    QCOMPARE(form.portAt(1), name);
    // The search is by the full name without regard to case: /DEV/TTYUSB0 finds /dev/ttyUSB0,
    // although the box shows ttyUSB0.
    QCOMPARE(form.findPort(name.toUpper()), 1);
    form.selectPort(1);
    QCOMPARE(form.ComboBox1->currentText(), shown);
    // The box keeps its designed width, and the name shown fits in it whole.
    QCOMPARE(form.ComboBox1->geometry(), QRect(184, 32, 145, 36));
    // A path shown whole may be longer than the box and is left out here;
    // openListFitsTheLongestName() covers such a name in the open list.
    if (!shown.startsWith(u'/')) {
        QStyleOptionComboBox option;
        option.initFrom(form.ComboBox1);
        // The style gives the part of the box where text is drawn, without frame and arrow, so it
        // is narrower than the 145 pixels of the control.
        const QRect text = form.ComboBox1->style()->subControlRect(
            QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, form.ComboBox1);
        QVERIFY2(form.ComboBox1->fontMetrics().horizontalAdvance(shown) <= text.width(),
                 qPrintable(QStringLiteral("%1 in %2").arg(shown).arg(text.width())));
    }
}

void TestDialogs::openListFitsTheLongestName()
{
    TForm2& form = m_dialogs->form2;
    form.clearPorts();
    // It lies outside /dev, so it is shown unshortened and the width measured below is that of the
    // full name.
    const QString longest = QStringLiteral("/home/someone/adapters/ttyUSB-long-name-0");
    for (const QString& name : {QStringLiteral("/dev/ttyS0"), longest, QStringLiteral("COM3")})
        form.addPort(name);
    form.selectPort(0);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.ComboBox1->showPopup();
    QAbstractItemView* list = form.ComboBox1->view();
    // The entry's rectangle is read only once the list is visible, since the popup gets its final
    // width when it is shown.
    QTRY_VERIFY(list->isVisible());
    // Row 1 is the longest name, the second one added.
    const QRect entry = list->visualRect(list->model()->index(1, 0));
    QVERIFY2(list->fontMetrics().horizontalAdvance(longest) <= entry.width(),
             qPrintable(QStringLiteral("%1 px wide, entry %2 px")
                            .arg(list->fontMetrics().horizontalAdvance(longest))
                            .arg(entry.width())));
    form.ComboBox1->hidePopup();
    // Only the open list widens; the box itself keeps its designed width.
    QCOMPARE(form.ComboBox1->width(), 145);
    form.hide();
}

void TestDialogs::findIgnoresCase()
{
    TForm2& form = m_dialogs->form2;
    // Case is ignored but the whole name must match: COM is only the start of an entry and COM33
    // goes beyond COM3, so both give -1, and so does an empty name.
    QCOMPARE(form.findPort(QStringLiteral("com3")), 2);
    QCOMPARE(form.findPort(QStringLiteral("Com4")), 3);
    QCOMPARE(form.findPort(QStringLiteral("COM")), -1);
    QCOMPARE(form.findPort(QStringLiteral("COM33")), -1);
    QCOMPARE(form.findPort(QString()), -1);
}

void TestDialogs::emptyListOpensAndCloses()
{
    TForm2& form = m_dialogs->form2;
    form.clearPorts();
    m_dialogs->mainWindow.show();
    form.show();
    // With no ports there is nothing to select, and OK still closes the dialog as Accepted; it
    // does not insist on a choice.
    QCOMPARE(form.ComboBox1->count(), 0);
    QCOMPARE(form.ComboBox1->currentIndex(), -1);
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    QVERIFY(!form.isVisible());
    QCOMPARE(form.result(), int(QDialog::Accepted));
}

void TestDialogs::loadAndSaveThroughDialog()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("Vantorell.conf"));
    const SettingsStore store(path, QSettings::IniFormat);
    {
        // Kept in its own block: the destructor of QSettings writes the values out, so the file is
        // complete before LoadSettings() reads it.
        QSettings seed(path, QSettings::IniFormat);
        seed.setValue(QStringLiteral("Port"), QStringLiteral("com3"));
        seed.setValue(QStringLiteral("SensorPos"), QStringLiteral("150"));
    }
    TForm2& form = m_dialogs->form2;
    form.clearPorts();
    // COM2 is left out, so COM3 stands at index 1 and has to be found by name. The stored com3
    // also differs in case.
    form.addPort(QStringLiteral("COM1"));
    form.addPort(QStringLiteral("COM3"));
    // Eight bits hold up to 255, so the 150 from the file fits although it is above the spinner's
    // 100.
    std::atomic<std::uint8_t> sensorPos{DefaultSensorPos};

    // A position above the spinner's range, edited by hand: SensorPos keeps it, the spinner
    // shows its nearest end.
    QVERIFY(LoadSettings(store, form, sensorPos));
    QCOMPARE(form.ComboBox1->currentText(), QStringLiteral("COM3"));
    QCOMPARE(int(sensorPos), 150);
    QCOMPARE(form.Edit1->text(), QStringLiteral("100"));

    // The list refilled without a selection saves the empty port.
    form.clearPorts();
    form.addPort(QStringLiteral("COM5"));
    // The position is saved from sensorPos and not from the form, so 150 goes back to the file
    // although the spinner shows 100. Saving the form's value would change a setting the user had
    // not touched.
    SaveSettings(store, form, sensorPos);
    QSettings check(path, QSettings::IniFormat);
    QCOMPARE(check.value(QStringLiteral("Port")).toString(), QString());
    QCOMPARE(check.value(QStringLiteral("SensorPos")).toString(), QStringLiteral("150"));
}

QTEST_MAIN(TestDialogs)
#include "tst_dialogs.moc"
