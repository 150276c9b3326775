#include "ui/widgets/FileDialog.h"

#include <QFileDialog>

QString dialogFilter(const QString& filter)
{
    const qsizetype bar = filter.indexOf(u'|');
    if (bar < 0)
        return filter;
    return QStringLiteral("%1 (%2)").arg(filter.left(bar), filter.mid(bar + 1));
}

template <FileDialogMode Mode>
bool FileDialog<Mode>::Execute()
{
    std::optional<QString> chosen;
    if (answerOverride()) {
        chosen = answerOverride()(*this);
    } else {
        const QString name = Mode == FileDialogMode::Open
                                 ? QFileDialog::getOpenFileName(m_owner, QString(), m_fileName,
                                                                dialogFilter(m_filter))
                                 : QFileDialog::getSaveFileName(m_owner, QString(), m_fileName,
                                                                dialogFilter(m_filter), nullptr,
                                                                QFileDialog::DontConfirmOverwrite);
        if (!name.isEmpty())
            chosen = name;
    }
    if (!chosen || chosen->isEmpty())
        return false;
    m_fileName = *chosen;
    return true;
}

template class FileDialog<FileDialogMode::Open>;
template class FileDialog<FileDialogMode::Save>;
