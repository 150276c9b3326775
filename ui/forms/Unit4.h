// The port-error message, shown when the chosen COM port cannot be opened: the designed text,
// and under it why and what to do, where that is known.
#pragma once

#include "ui/forms/FixedDialog.h"

class QLabel;
class QPushButton;

class TForm4 : public FixedDialog {
    Q_OBJECT

public:
    explicit TForm4(QWidget* parent = nullptr);

    // Why the port did not open and what to do, in the words of --list-ports; the empty text
    // leaves the dialog as designed.
    void setReason(const QString& reason);

    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;  // the reason, hidden while there is none
    QPushButton* Button1 = nullptr;
};

extern TForm4* Form4;
