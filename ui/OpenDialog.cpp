#include "OpenDialog.h"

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
        // "Name|*.ext" in the form the file dialog takes, "Name (*.ext)".
        const qsizetype bar = m_filter.indexOf(u'|');
        const QString filter =
            bar < 0 ? m_filter
                    : QStringLiteral("%1 (%2)").arg(m_filter.left(bar), m_filter.mid(bar + 1));
        const QString name = QFileDialog::getOpenFileName(m_owner, QString(), m_fileName, filter);
        if (!name.isEmpty())
            chosen = name;
    }
    if (!chosen || chosen->isEmpty())
        return false;
    m_fileName = *chosen;
    return true;
}
