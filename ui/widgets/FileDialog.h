// The program's file dialogs: they offer the file chosen last, take their filter as
// "Name|*.ext", and can be answered by a test instead of a user. The save dialog asks nothing
// before an existing file is replaced.
#pragma once

#include <QString>

#include <functional>
#include <optional>

class QWidget;

// "TEXT|*.txt", the form the dialogs are given their filter in, as the file dialog takes it:
// "TEXT (*.txt)".
QString dialogFilter(const QString& filter);

enum class FileDialogMode { Open, Save };

template <FileDialogMode Mode>
class FileDialog {
public:
    FileDialog(QWidget* owner, const QString& filter) : m_owner(owner), m_filter(filter) {}

    // Shows the modal dialog; true when the user chose a file (for Open, an existing one), false
    // when cancelled.
    bool Execute();

    // The full path chosen last; empty before the first choice.
    QString FileName() const { return m_fileName; }
    QString Filter() const { return m_filter; }

    // Takes the place of the user: given the dialog, returns the chosen path, or nothing for
    // Cancel. While set, no window is shown.
    using Answer = std::function<std::optional<QString>(const FileDialog&)>;
    static void setAnswer(Answer answer) { answerOverride() = std::move(answer); }

private:
    static Answer& answerOverride()
    {
        static Answer answer;
        return answer;
    }

    QWidget* m_owner = nullptr;
    QString m_filter;
    QString m_fileName;
};

extern template class FileDialog<FileDialogMode::Open>;
extern template class FileDialog<FileDialogMode::Save>;
