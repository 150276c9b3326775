/*
 * Asks for a file through the modal open dialog, or through the answer function set for all open
 * dialogs, and keeps a confirmed path as the next starting point.
 */
#include "OpenDialog.h"

#include "SaveDialog.h"

#include <QFileDialog>

namespace {

OpenDialog::Answer& answerOverride()
{
    static OpenDialog::Answer answer;
    return answer;
}

}  // namespace

OpenDialog::OpenDialog(QWidget* owner, const QString& filter) : m_owner(owner), m_filter(filter) {}

void OpenDialog::setAnswer(Answer answer)
{
    answerOverride() = std::move(answer);
}

bool OpenDialog::Execute()
{
    std::optional<QString> chosen;
    if (answerOverride()) {
        chosen = answerOverride()(*this);
    } else {
        const QString name =
            QFileDialog::getOpenFileName(m_owner, QString(), m_fileName, dialogFilter(m_filter));
        if (!name.isEmpty())
            chosen = name;
    }
    // An empty answer counts as Cancel, and the path chosen earlier stays.
    if (!chosen || chosen->isEmpty())
        return false;
    m_fileName = *chosen;
    return true;
}
