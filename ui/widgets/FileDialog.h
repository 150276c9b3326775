// The program's file dialogs: titled by what they do, they offer the file chosen last (a save
// dialog, at first, a name of the date and time in the folder its kind of file was left in),
// take their filter as "Name|*.ext", and can be answered by a test instead of a user. The save
// dialog asks nothing before an existing file is replaced.
#pragma once

#include "storage/DialogFolders.h"

#include <QString>

#include <array>
#include <cstddef>
#include <functional>
#include <optional>

class QWidget;

// "TEXT|*.txt", the form the dialogs are given their filter in, as the file dialog takes it:
// "TEXT (*.txt)".
QString dialogFilter(const QString& filter);

// "Name|*.ext1 *.ext2", put together from the name and the extensions when the program is
// built, so that each extension is spelled only where the files are named.
template <std::size_t N, std::size_t... E>
constexpr auto filterText(const char (&name)[N], const char (&... extensions)[E])
{
    std::array<char, N + (E + ... + 0) + sizeof...(E)> text{};
    std::size_t at = 0;
    for (std::size_t i = 0; i + 1 < N; ++i)
        text[at++] = name[i];
    text[at++] = '|';
    const auto add = [&](const auto& extension) {
        if (text[at - 1] != '|')
            text[at++] = ' ';
        text[at++] = '*';
        for (std::size_t i = 0; extension[i] != '\0'; ++i)
            text[at++] = extension[i];
    };
    (add(extensions), ...);
    return text;
}

enum class FileDialogMode { Open, Save };

template <FileDialogMode Mode>
class FileDialog {
public:
    // title says what the dialog does ("Save table as text"); without one the system's applies.
    FileDialog(QWidget* owner, const QString& filter, const QString& title = {})
        : m_owner(owner), m_filter(filter), m_title(title)
    {
    }

    // Shows the modal dialog; true when the user chose a file (for Open, an existing one), false
    // when cancelled. A name that is not UTF-8 is found on disk by its bytes (resolveLossyPath,
    // whose error it throws).
    bool Execute();

    // The full path chosen last, any byte that is not UTF-8 kept (SystemPath.h); empty before the
    // first choice.
    QString FileName() const { return m_fileName; }
    QString Filter() const { return m_filter; }
    QString Title() const { return m_title; }
    // What the dialog offers when it opens: the file chosen last; before the first choice, the
    // folder of its kind (see keepFolderIn), and for Save in it a name made of the date and
    // time now with the filter's extension ("2026-12-20 15-04-05.txt").
    QString proposedName() const;

    // The dialog opens in the folder folders keeps for kind, and each choice becomes that
    // folder. Without it the dialog opens in the current folder. folders outlives the dialog.
    void keepFolderIn(DialogFolders& folders, FileKind kind)
    {
        m_folders = &folders;
        m_kind = kind;
    }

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
    QString m_title;
    QString m_fileName;
    DialogFolders* m_folders = nullptr;
    FileKind m_kind = FileKind::TextTable;
};

extern template class FileDialog<FileDialogMode::Open>;
extern template class FileDialog<FileDialogMode::Save>;
