#include "ui/forms/AboutBox.h"

#include "storage/DialogFolders.h"
#include "storage/SettingsStore.h"
#include "ui/forms/AppNames.h"
#include "ui/widgets/ScreenFit.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QLabel>
#include <QStringList>
#include <QSysInfo>
#include <QVBoxLayout>
#include <QtGlobal>

namespace {

// The compiler as it names itself.
constexpr const char* CompilerText =
#if defined(__clang__)
    "Clang " __clang_version__;
#elif defined(__GNUC__)
    "GCC " __VERSION__;
#else
    "an unknown compiler";
#endif

constexpr const char* LicenceText =
    "Copyright 2026 Vantorell. All rights reserved. This program is distributed by its maker; "
    "no licence to copy, change or pass it on is granted beyond running it.\n"
    "It uses Qt, licensed under the GNU Lesser General Public License version 3.";

struct ExportKind {
    FileKind kind;
    const char* name;
};

constexpr ExportKind ExportKinds[] = {
    {FileKind::TextTable, "text"},        {FileKind::XmlTable, "XML"},
    {FileKind::Statistics, "statistics"}, {FileKind::Report, "report"},
    {FileKind::Chart, "chart"},           {FileKind::Recording, "recordings"},
};

}  // namespace

QString settingsPlace(const SettingsStore& store)
{
    QString file = QDir::toNativeSeparators(store.fileName());
    if (store.group().isEmpty())
        return file;
#ifdef Q_OS_WIN
    // The registry: the group is the key under the store's.
    if (store.format() == QSettings::NativeFormat)
        return file + u'\\' + store.group();
#endif
    return QStringLiteral("%1 [%2]").arg(file, store.group());
}

QString exportFolders(const DialogFolders& folders)
{
    QStringList places;
    QList<QStringList> kinds;
    for (const ExportKind& kind : ExportKinds) {
        const QString folder = QDir::toNativeSeparators(folders.folder(kind.kind));
        qsizetype at = places.indexOf(folder);
        if (at < 0) {
            at = places.size();
            places.append(folder);
            kinds.append(QStringList());
        }
        kinds[at].append(QString::fromLatin1(kind.name));
    }
    QStringList lines;
    for (qsizetype at = 0; at < places.size(); ++at)
        lines.append(
            QStringLiteral("%1 (%2)").arg(places[at], kinds[at].join(QStringLiteral(", "))));
    return lines.join(u'\n');
}

QString aboutText(const AboutPlaces& places)
{
    const QStringList lines = {
        QStringLiteral("%1 %2").arg(QString::fromLatin1(AppTitle), QString::fromLatin1(AppVersion)),
        QStringLiteral("Qt %1 (built with Qt %2)")
            .arg(QString::fromLatin1(qVersion()), QStringLiteral(QT_VERSION_STR)),
        QStringLiteral("Built by %1 for %2")
            .arg(QString::fromLatin1(CompilerText), QSysInfo::buildAbi()),
        QString(),
        QStringLiteral("Settings: %1").arg(places.settings),
        QStringLiteral("Run history: %1").arg(QDir::toNativeSeparators(places.runs)),
        QStringLiteral("Exports: %1").arg(places.exports),
        QString(),
        QString::fromLatin1(LicenceText),
    };
    return lines.join(u'\n');
}

AboutBox::AboutBox(QWidget* parent, const AboutPlaces& places)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(QStringLiteral("About %1").arg(QString::fromLatin1(AppTitle)));
    auto* layout = new QVBoxLayout(this);
    m_text = new QLabel(aboutText(places), this);
    m_text->setObjectName(QStringLiteral("AboutText"));
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);
    // The paths can be copied from the box.
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    layout->addWidget(m_text);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
    // Wide enough for a path on one line where the screen has the room.
    resize(sizeHint().expandedTo(QSize(560, 0)));
    fitOnScreen(*this, parent);
}
