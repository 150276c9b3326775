/*
 * Gives dialogs a fixed frame, labels that grow to fit, and their own handling of Enter, Escape
 * and placing. Derived classes build their content with addLabel and addOkButton; the latter also
 * installs the event filter through which Enter reaches the button. showEvent relies on
 * Qt::WA_Moved to tell the first showing from later ones.
 */
#include "ui/forms/FixedDialog.h"

#include "ui/look/Fonts.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

#include <algorithm>

namespace {

constexpr const char* OkText = "OK";

}  // namespace

FixedDialog::FixedDialog(QWidget* parent, const QString& caption, QSize clientSize)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint)
{
    setWindowTitle(caption);
    setFont(defaultFont());
    // Qt's widget size leaves out the window frame, so this is the area in which labels and button
    // are placed.
    setFixedSize(clientSize);
}

QLabel* FixedDialog::addLabel(const QString& name, const QString& text, const QRect& geometry)
{
    auto* label = new QLabel(text, this);
    label->setObjectName(name);
    label->setFont(captionFont());
    label->setGeometry(geometry);
    const QFontMetrics metrics(label->font());
    // Glyphs can reach beyond their advance, so the wider measure counts. right() is the last
    // pixel's position, hence the 1: an advance of 78 and a right of 80 need 81.
    const int needed =
        std::max(metrics.horizontalAdvance(text), metrics.boundingRect(text).right() + 1);
    if (label->width() < needed)
        label->resize(needed, label->height());
    return label;
}

QPushButton* FixedDialog::addOkButton(const QRect& geometry)
{
    m_ok = new QPushButton(QString::fromLatin1(OkText), this);
    m_ok->setObjectName(QStringLiteral("Button1"));
    m_ok->setFont(captionFont());
    m_ok->setGeometry(geometry);
    // Buttons in a QDialog are auto-default unless told otherwise, and Enter pressed elsewhere in
    // the dialog could then press this one.
    m_ok->setAutoDefault(false);
    m_ok->setDefault(false);
    m_ok->installEventFilter(this);
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    return m_ok;
}

bool FixedDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_ok && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            m_ok->click();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void FixedDialog::keyPressEvent(QKeyEvent* event)
{
    // QDialog would reject on Escape, so the key is accepted here and not passed on.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void FixedDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
#ifdef Q_OS_WIN
    // Qt centres a dialog before it has a frame, assuming one (10x40 where the frames it finds
    // look odd). Windows knows the frame as soon as the window exists, so the first showing is
    // centred with the real one, where that stays on the screen.
    if (!testAttribute(Qt::WA_Moved) && parentWidget() && screen()) {
        QRect placed(QPoint(), frameGeometry().size());
        placed.moveCenter(parentWidget()->window()->frameGeometry().center());
        // If the framed dialog would not fit wholly on the screen, Qt's own placing stays.
        if (screen()->availableGeometry().contains(placed))
            move(placed.topLeft());
    }
#endif
    // Makes QDialog skip its centring at later showings. It must come last, as the first showing
    // is recognised by the attribute being unset.
    setAttribute(Qt::WA_Moved, true);
}
