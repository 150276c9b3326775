// A file open dialog that offers the folder of the file chosen last and can be answered by a
// test instead of a user.
#pragma once

#include <QString>

#include <functional>
#include <optional>

class QWidget;

class OpenDialog {
public:
    // filter as "Name|*.ext", like the save dialogs.
    OpenDialog(QWidget* owner, const QString& filter);

    // Shows the modal dialog; true when the user chose an existing file, false when cancelled.
    bool Execute();

    // The full path chosen last; empty before the first choice.
    QString FileName() const { return m_fileName; }
    QString Filter() const { return m_filter; }

    // Takes the place of the user: given the dialog, returns the chosen path, or nothing for
    // Cancel. While set, no window is shown.
    using Answer = std::function<std::optional<QString>(const OpenDialog&)>;
    static void setAnswer(Answer answer);

private:
    QWidget* m_owner = nullptr;
    QString m_filter;
    QString m_fileName;
};
