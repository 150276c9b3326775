// The no-port message, shown when probing found no COM port.
#pragma once

#include "ui/forms/FixedDialog.h"

class QLabel;
class QPushButton;

class TForm3 : public FixedDialog {
    Q_OBJECT

public:
    explicit TForm3(QWidget* parent = nullptr);

    QLabel* Label1 = nullptr;
    QPushButton* Button1 = nullptr;
};

extern TForm3* Form3;
