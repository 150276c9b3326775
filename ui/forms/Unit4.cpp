// The port-error message, shown when the chosen COM port cannot be opened.
#include "ui/forms/Unit4.h"

#include <QLabel>
#include <QPushButton>

TForm4* Form4 = nullptr;

namespace {

constexpr const char* Caption = "ERROR";
// "An error occurred while opening the port.", in Bulgarian capitals whatever the system's
// language.
constexpr const char* MessageText = "ГРЕШКА ПРИ ОТВАРЯНЕ НА ПОРТА";

}  // namespace

TForm4::TForm4(QWidget* parent) : FixedDialog(parent, QString::fromLatin1(Caption), QSize(503, 184))
{
    Label1 = addLabel(QStringLiteral("Label1"), QString::fromUtf8(MessageText), {40, 40, 426, 28});
    Button1 = addOkButton({200, 96, 113, 49});
    Button1->setFocus();
}
