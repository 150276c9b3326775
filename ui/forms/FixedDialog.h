// What the program's dialogs share: a fixed-size frame with a close box only, the dialog
// fonts, an OK button that Enter and Space press, and a place kept between showings.
#pragma once

#include <QDialog>
#include <QRect>
#include <QSize>
#include <QString>

class QLabel;
class QPushButton;

class FixedDialog : public QDialog {
    Q_OBJECT

public:
    FixedDialog(QWidget* parent, const QString& caption, QSize clientSize);

protected:
    // A label in the caption font. It is never cut: where the font is wider than the one the
    // dialog was laid out for, it grows to the right from its place.
    QLabel* addLabel(const QString& name, const QString& text, const QRect& geometry);
    // "OK", closing the dialog with the modal result OK; not a default button, but Enter on it
    // presses it as Space does.
    QPushButton* addOkButton(const QRect& geometry);

    bool eventFilter(QObject* watched, QEvent* event) override;
    // With no cancel button, Escape does not close the dialog; the close box does.
    void keyPressEvent(QKeyEvent* event) override;
    // The first showing centres the dialog over its parent; every later one keeps the place
    // where it was last, also after the user moved it.
    void showEvent(QShowEvent* event) override;

private:
    QPushButton* m_ok = nullptr;
};
