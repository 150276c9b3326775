// The configuration dialog: the COM port list and the sensor-position spinner.
#include "ui/forms/Unit2.h"

#include "core/ProcessState.h"
#include "ui/look/Fonts.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include <algorithm>

TForm2* Form2 = nullptr;

namespace {

constexpr const char* Caption = "Config Port";
constexpr const char* PortLabelText = "COM PORT";
constexpr const char* PositionLabelText = "Sensor position";
constexpr const char* UnitLabelText = "[deg]";

// Room the open list needs beside an entry's text: frame, item margins and a scroll bar.
constexpr int PopupTextMargin = 48;

}  // namespace

UpDownSpinner::UpDownSpinner(QWidget* parent)
    : QWidget(parent),
      m_decrease(new QToolButton(this)),
      m_increase(new QToolButton(this)),
      m_position(DefaultSensorPos)
{
    // One tab stop for the whole spinner; the arrows themselves never take the focus.
    setFocusPolicy(Qt::TabFocus);
    for (QToolButton* button : {m_decrease, m_increase}) {
        button->setFocusPolicy(Qt::NoFocus);
        button->setAutoRepeat(true);
    }
    m_decrease->setArrowType(Qt::LeftArrow);
    m_increase->setArrowType(Qt::RightArrow);
    connect(m_decrease, &QToolButton::clicked, this, [this] { stepBy(-1); });
    connect(m_increase, &QToolButton::clicked, this, [this] { stepBy(1); });
}

void UpDownSpinner::setPosition(int position)
{
    position = std::clamp(position, SpinnerMinimum, SpinnerMaximum);
    if (position == m_position)
        return;
    m_position = position;
    Q_EMIT positionChanged(m_position);
}

void UpDownSpinner::stepBy(int steps)
{
    setPosition(m_position + steps);
}

void UpDownSpinner::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
        case Qt::Key_Left:
        case Qt::Key_Down:
            stepBy(-1);
            break;
        case Qt::Key_Right:
        case Qt::Key_Up:
            stepBy(1);
            break;
        default:
            QWidget::keyPressEvent(event);
    }
}

void UpDownSpinner::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const int half = width() / 2;
    m_decrease->setGeometry(0, 0, half, height());
    m_increase->setGeometry(half, 0, width() - half, height());
}

TForm2::TForm2(QWidget* parent) : FixedDialog(parent, QString::fromLatin1(Caption), QSize(471, 242))
{
    Label1 =
        addLabel(QStringLiteral("Label1"), QString::fromLatin1(PortLabelText), {24, 35, 123, 28});

    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->setFont(captionFont());
    ComboBox1->setEditable(false);
    ComboBox1->setInsertPolicy(QComboBox::InsertAtBottom);
    ComboBox1->setGeometry(184, 32, 145, 36);
    for (const char* port : InitialPorts)
        addPort(QString::fromUtf8(port));
    ComboBox1->setCurrentIndex(0);

    Label2 = addLabel(QStringLiteral("Label2"), QString::fromLatin1(PositionLabelText),
                      {24, 99, 152, 28});

    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setFont(captionFont());
    Edit1->setReadOnly(true);
    Edit1->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Edit1->setGeometry(184, 96, 81, 36);
    Edit1->installEventFilter(this);

    UpDown1 = new UpDownSpinner(this);
    UpDown1->setObjectName(QStringLiteral("UpDown1"));
    UpDown1->setGeometry(265, 96, 64, 36);
    Edit1->setText(QString::number(UpDown1->position()));
    connect(UpDown1, &UpDownSpinner::positionChanged, Edit1,
            [this](int position) { Edit1->setText(QString::number(position)); });

    Label3 =
        addLabel(QStringLiteral("Label3"), QString::fromLatin1(UnitLabelText), {360, 99, 51, 28});

    Button1 = addOkButton({184, 160, 113, 49});

    setTabOrder(Button1, ComboBox1);
    setTabOrder(ComboBox1, Edit1);
    setTabOrder(Edit1, UpDown1);
    Button1->setFocus();
}

QString portDisplayName(const QString& name)
{
    // A link the system made for an adapter is shown by the link's own name, which names the
    // adapter (usb-FTDI_FT232R_TVD00042-if00-port0), whatever tty it leads to now.
    for (const QString& links :
         {QStringLiteral("/dev/serial/by-id/"), QStringLiteral("/dev/serial/by-path/")}) {
        if (name.startsWith(links))
            return name.mid(links.size());
    }
    // "/dev/ttyUSB0" is ttyUSB0 and "\\.\COM3" is COM3 to the user, whichever system runs.
    for (const QString& devices : {QStringLiteral("/dev/"), QStringLiteral("\\\\.\\")}) {
        if (name.startsWith(devices))
            return name.mid(devices.size());
    }
    return name;
}

void TForm2::clearPorts()
{
    ComboBox1->clear();
    ComboBox1->view()->setMinimumWidth(0);
}

void TForm2::addPort(const QString& name)
{
    // QComboBox selects the first entry added to an empty list; the list's owner decides what
    // is selected, so an unselected list stays unselected.
    const int selected = ComboBox1->currentIndex();
    // The entry shows the name as the system calls the port; the name itself stays with it.
    ComboBox1->addItem(portDisplayName(name), name);
    if (selected < 0)
        ComboBox1->setCurrentIndex(-1);
    // The box keeps its designed width; the list it opens is as wide as its longest entry.
    const int needed =
        ComboBox1->fontMetrics().horizontalAdvance(portDisplayName(name)) + PopupTextMargin;
    ComboBox1->view()->setMinimumWidth(std::max(ComboBox1->view()->minimumWidth(), needed));
}

int TForm2::portCount() const
{
    return ComboBox1->count();
}

int TForm2::findPort(const QString& name) const
{
    for (int i = 0; i < ComboBox1->count(); ++i)
        if (portAt(i).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

int TForm2::selectedPort() const
{
    return ComboBox1->currentIndex();
}

void TForm2::selectPort(int index)
{
    ComboBox1->setCurrentIndex(index);
}

QString TForm2::portAt(int index) const
{
    return ComboBox1->itemData(index).toString();
}

int TForm2::position() const
{
    return UpDown1->position();
}

void TForm2::setPosition(int position)
{
    UpDown1->setPosition(position);
}

bool TForm2::eventFilter(QObject* watched, QEvent* event)
{
    // The field cannot be typed into, but its arrows step the spinner.
    if (watched == Edit1 && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            UpDown1->stepBy(key == Qt::Key_Up ? 1 : -1);
            return true;
        }
    }
    return FixedDialog::eventFilter(watched, event);
}
