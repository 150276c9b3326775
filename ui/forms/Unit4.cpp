// The port-error message, shown when the chosen COM port cannot be opened.
#include "ui/forms/Unit4.h"

#include "ui/look/Fonts.h"

#include <QLabel>
#include <QPushButton>

TForm4* Form4 = nullptr;

namespace {

constexpr const char* Caption = "ERROR";
// "An error occurred while opening the port.", in Bulgarian capitals whatever the system's
// language.
constexpr const char* MessageText = "ГРЕШКА ПРИ ОТВАРЯНЕ НА ПОРТА";

constexpr QSize DesignedSize{503, 184};
constexpr QRect ButtonPlace{200, 96, 113, 49};
// The reason sits where the button was designed, the button under it.
constexpr int ReasonTop = 84;
constexpr int ReasonGap = 16;
constexpr int ReasonPixelSize = 16;

}  // namespace

TForm4::TForm4(QWidget* parent) : FixedDialog(parent, QString::fromLatin1(Caption), DesignedSize)
{
    Label1 = addLabel(QStringLiteral("Label1"), QString::fromUtf8(MessageText), {40, 40, 426, 28});
    Label2 = new QLabel(this);
    Label2->setObjectName(QStringLiteral("Label2"));
    QFont reasonFont = defaultFont();
    reasonFont.setPixelSize(ReasonPixelSize);
    Label2->setFont(reasonFont);
    Label2->setWordWrap(true);
    Label2->setTextFormat(Qt::PlainText);
    Label2->setTextInteractionFlags(Qt::TextSelectableByMouse);
    Label2->hide();
    Button1 = addOkButton(ButtonPlace);
    Button1->setFocus();
}

void TForm4::setReason(const QString& reason)
{
    Label2->setText(reason);
    if (reason.isEmpty()) {
        Label2->hide();
        Button1->setGeometry(ButtonPlace);
        setFixedSize(DesignedSize);
        return;
    }
    const int width = Label1->x() + Label1->width() - 40;
    const int height = Label2->heightForWidth(width);
    Label2->setGeometry(40, ReasonTop, width, height);
    Label2->show();
    const int buttonTop = ReasonTop + height + ReasonGap;
    Button1->move(ButtonPlace.x(), buttonTop);
    setFixedSize(DesignedSize.width(), buttonTop + ButtonPlace.height() + DesignedSize.height() -
                                           ButtonPlace.bottom() - 1);
}
