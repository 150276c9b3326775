#include "ui/widgets/FileDialog.h"

#include "storage/SystemPath.h"
#include "ui/widgets/ScreenFit.h"

#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QUrl>

// The two-argument arg fills both places in one pass, so a "%1" within the filter's name stays as
// it is. Text without a bar is returned unchanged.
QString dialogFilter(const QString& filter)
{
    const qsizetype bar = filter.indexOf(u'|');
    if (bar < 0)
        return filter;
    return QStringLiteral("%1 (%2)").arg(filter.left(bar), filter.mid(bar + 1));
}

template <FileDialogMode Mode>
QString FileDialog<Mode>::proposedName() const
{
    if (!m_fileName.isEmpty())
        return lossyPath(m_fileName);
    QString folder = m_folders ? m_folders->folder(m_kind) : QString();
    if (Mode == FileDialogMode::Open)
        return folder;
    // The first extension of the filter: "TEXT|*.txt" gives ".txt".
    const qsizetype star = m_filter.indexOf(QLatin1String("|*"));
    // Several extensions are cut at the first space: "PICTURE|*.png *.jpg" leaves ".png".
    QString extension = star < 0 ? QString() : m_filter.mid(star + 2);
    if (const qsizetype space = extension.indexOf(u' '); space >= 0)
        extension.truncate(space);
    const QString name =
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH-mm-ss")) + extension;
    return folder.isEmpty() ? name : QDir(folder).filePath(name);
}

template <FileDialogMode Mode>
bool FileDialog<Mode>::Execute()
{
    std::optional<QString> chosen;
    if (answerOverride()) {
        chosen = answerOverride()(*this);
    } else {
        // The dialog the static functions would make, held to the screen: Qt's own dialog asks
        // for more room than a small screen at a large scale has.
        QFileDialog dialog(m_owner, m_title, proposedName(), dialogFilter(m_filter));
        if (Mode == FileDialogMode::Open) {
            dialog.setFileMode(QFileDialog::ExistingFile);
        } else {
            dialog.setFileMode(QFileDialog::AnyFile);
            dialog.setAcceptMode(QFileDialog::AcceptSave);
            dialog.setOption(QFileDialog::DontConfirmOverwrite);
        }
        dialog.setSupportedSchemes({QStringLiteral("file")});
        fitOnScreen(dialog, m_owner);
        if (dialog.exec() == QDialog::Accepted) {
            const QUrl url = dialog.selectedUrls().value(0);
            const QString name =
                url.isLocalFile() || url.isEmpty() ? url.toLocalFile() : url.toString();
            if (!name.isEmpty())
                chosen = name;
        }
    }
    if (!chosen || chosen->isEmpty())
        return false;
    // A name Qt could not decode is found again on disk by its bytes.
    m_fileName = resolveLossyPath(*chosen);
    if (m_folders)
        m_folders->remember(m_kind, m_fileName);
    return true;
}

template class FileDialog<FileDialogMode::Open>;
template class FileDialog<FileDialogMode::Save>;
