// The no-port message, shown when probing found no COM port.
#include "ui/forms/Unit3.h"

#include <QLabel>
#include <QPushButton>

TForm3* Form3 = nullptr;

namespace {

constexpr const char* Caption = "ERROR";
// "There is no valid COM port.", in Bulgarian capitals whatever the system's language.
constexpr const char* MessageText = "НЯМА ВАЛИДЕН КОМ ПОРТ";

}  // namespace

TForm3::TForm3(QWidget* parent) : FixedDialog(parent, QString::fromLatin1(Caption), QSize(421, 186))
{
    Label1 = addLabel(QStringLiteral("Label1"), QString::fromUtf8(MessageText), {40, 40, 327, 28});
    Button1 = addOkButton({152, 96, 113, 49});
    Button1->setFocus();
}
