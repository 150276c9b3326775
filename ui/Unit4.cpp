// The port-error message, shown when the chosen COM port cannot be opened.
#include "Unit4.h"

#include "Startup.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

#include <algorithm>

TForm4* Form4 = nullptr;

namespace {

constexpr const char* Caption = "ERROR";
// "An error occurred while opening the port.", in Bulgarian capitals whatever the system's
// language.
constexpr const char* MessageText = "ГРЕШКА ПРИ ОТВАРЯНЕ НА ПОРТА";
constexpr const char* OkText = "OK";

}  // namespace

TForm4::TForm4(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint)
{
    setWindowTitle(QString::fromUtf8(Caption));
    setFont(DefaultFont());
    setFixedSize(503, 184);

    Label1 = new QLabel(QString::fromUtf8(MessageText), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setFont(CaptionFont());
    Label1->setGeometry(40, 40, 426, 28);
    // The message shows in full on one line: where the font is wider than the one the dialog
    // was laid out for, the label grows to the right from its place.
    const QFontMetrics metrics(Label1->font());
    const int needed = std::max(metrics.horizontalAdvance(Label1->text()),
                                metrics.boundingRect(Label1->text()).right() + 1);
    if (Label1->width() < needed)
        Label1->resize(needed, Label1->height());

    Button1 = new QPushButton(QString::fromUtf8(OkText), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setFont(CaptionFont());
    Button1->setGeometry(200, 96, 113, 49);
    Button1->setAutoDefault(false);
    Button1->setDefault(false);
    Button1->installEventFilter(this);
    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
    Button1->setFocus();
}

bool TForm4::eventFilter(QObject* watched, QEvent* event)
{
    // Enter on the focused OK closes the dialog, though no button is the default.
    if (watched == Button1 && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            Button1->click();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TForm4::keyPressEvent(QKeyEvent* event)
{
    // With no cancel button, Escape does not close the dialog; the close box does.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TForm4::showEvent(QShowEvent* event)
{
    // Centred over the parent the first time, where it was last every later time.
    QDialog::showEvent(event);
    setAttribute(Qt::WA_Moved, true);
}
