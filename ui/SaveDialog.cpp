/*
 * Asks for a path through the modal save dialog, or through the answer function set for all save
 * dialogs, and keeps a confirmed one to offer at the next run.
 */
#include "SaveDialog.h"

#include <QFileDialog>

namespace {

SaveDialog::Answer& answerOverride()
{
    static SaveDialog::Answer answer;
    return answer;
}

}  // namespace

QString dialogFilter(const QString& filter)
{
    const qsizetype bar = filter.indexOf(u'|');
    // The first bar splits the text; without a bar it goes through unchanged.
    if (bar < 0)
        return filter;
    return QStringLiteral("%1 (%2)").arg(filter.left(bar), filter.mid(bar + 1));
}

SaveDialog::SaveDialog(QWidget* owner, const QString& filter) : m_owner(owner), m_filter(filter) {}

void SaveDialog::setAnswer(Answer answer)
{
    answerOverride() = std::move(answer);
}

bool SaveDialog::Execute()
{
    std::optional<QString> chosen;
    if (answerOverride()) {
        chosen = answerOverride()(*this);
    } else {
        const QString name =
            QFileDialog::getSaveFileName(m_owner, QString(), m_fileName, dialogFilter(m_filter),
                                         nullptr, QFileDialog::DontConfirmOverwrite);
        if (!name.isEmpty())
            chosen = name;
    }
    // Cancel and an empty path end alike: the earlier name stays.
    if (!chosen || chosen->isEmpty())
        return false;
    m_fileName = *chosen;
    return true;
}
