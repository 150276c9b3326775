// A file save dialog that remembers the name chosen last and offers it again, asks nothing
// before an existing file is replaced, and can be answered by a test instead of a user.
#pragma once

#include <QString>

#include <functional>
#include <optional>

class QWidget;

// "TEXT|*.txt", the form the dialogs are given their filter in, as the file dialog takes it:
// "TEXT (*.txt)". The open dialog uses it too.
QString dialogFilter(const QString& filter);

class SaveDialog {
public:
    // filter as "Name|*.ext", the form the exports describe their file type in.
    SaveDialog(QWidget* owner, const QString& filter);

    // Shows the modal dialog; true when the user confirmed a name, false when cancelled.
    bool Execute();

    // The full path chosen last; empty before the first confirmed choice.
    QString FileName() const { return m_fileName; }
    QString Filter() const { return m_filter; }

    // Takes the place of the user: given the dialog, returns the chosen path, or nothing for
    // Cancel. While set, no window is shown.
    using Answer = std::function<std::optional<QString>(const SaveDialog&)>;
    static void setAnswer(Answer answer);

private:
    QWidget* m_owner = nullptr;
    QString m_filter;
    QString m_fileName;
};
