// The port-error message, shown when the chosen COM port cannot be opened.
#pragma once

#include "ui/forms/FixedDialog.h"

class QLabel;
class QPushButton;

class TForm4 : public FixedDialog {
    Q_OBJECT

public:
    explicit TForm4(QWidget* parent = nullptr);

    QLabel* Label1 = nullptr;
    QPushButton* Button1 = nullptr;
};

extern TForm4* Form4;
