// The configuration dialog: the COM port list and the sensor-position spinner, which are also
// the program's record of the available ports, the chosen port and the chosen position.
#pragma once

#include "storage/PortChoice.h"
#include "ui/forms/FixedDialog.h"

#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

constexpr int SpinnerMinimum = 0;
constexpr int SpinnerMaximum = 100;
// The port list as designed, before any port was looked for.
inline constexpr const char* InitialPorts[] = {"COM1", "COM2", "COM3", "COM4"};

// A horizontal up-down spinner: the left arrow decreases and the right arrow increases the
// position by one per click, repeating at a constant rate while held; no wrap-around.
class UpDownSpinner : public QWidget {
    Q_OBJECT

public:
    explicit UpDownSpinner(QWidget* parent = nullptr);

    int position() const { return m_position; }
    // Clamps into SpinnerMinimum to SpinnerMaximum; emits positionChanged when it changes.
    void setPosition(int position);
    void stepBy(int steps);

    QToolButton* decreaseButton() const { return m_decrease; }
    QToolButton* increaseButton() const { return m_increase; }

Q_SIGNALS:
    void positionChanged(int position);

protected:
    // Left and Down decrease, Right and Up increase, while the spinner has the focus.
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QToolButton* m_decrease = nullptr;
    QToolButton* m_increase = nullptr;
    int m_position;
};

class TForm2 : public FixedDialog, public PortChoice {
    Q_OBJECT

public:
    explicit TForm2(QWidget* parent = nullptr);

    // The port list and the spinner as the settings store and the connection workflow see
    // them. setPosition clamps a value outside 0 to 100 (a stored value edited by hand) into
    // that range; SensorPos itself keeps what was stored until the dialog is confirmed.
    // Entries show portDisplayName(name); portAt and findPort work with the names.
    void clearPorts() override;
    void addPort(const QString& name) override;
    int portCount() const override;
    int findPort(const QString& name) const override;
    int selectedPort() const override;
    void selectPort(int index) override;
    QString portAt(int index) const override;
    int position() const override;
    void setPosition(int position) override;

    QLabel* Label1 = nullptr;
    QComboBox* ComboBox1 = nullptr;
    QLabel* Label2 = nullptr;
    QLineEdit* Edit1 = nullptr;
    UpDownSpinner* UpDown1 = nullptr;
    QLabel* Label3 = nullptr;
    QPushButton* Button1 = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

extern TForm2* Form2;

// How the port list shows a port: as the system names it ("ttyUSB0" for /dev/ttyUSB0, "COM3"
// for COM3 and for \\.\COM3), an adapter's link in /dev/serial by the link's name, a device
// outside /dev by its full path.
QString portDisplayName(const QString& name);
