/*
 * Puts the report on paper or in a PDF, and the chart alone in a PNG. Printing and the PDF first
 * ask for notes, which are remembered for the next dialog and for the settings; the PNG asks for
 * none. The report's data is fetched through m_input after the last dialog has been accepted, and
 * a cancel at any dialog returns false with nothing printed or written.
 */
#include "ui/commands/ReportCommands.h"

#include "ui/report/ReportText.h"

#include "storage/FileName.h"
#include "storage/ReplaceFile.h"
#include "storage/SettingsStore.h"
#include "storage/StorageNames.h"

#include <QInputDialog>
#include <QPageLayout>
#include <QPrintDialog>
#include <QPrinter>
#ifdef Q_OS_WIN
#include "core/UserError.h"

#include <QPrinterInfo>
#endif

namespace {

constexpr double PrintMarginMm = 15;

}  // namespace

ReportCommands::ReportCommands(QWidget* owner, const SettingsStore& settings,
                               std::function<ReportInput(const QString&)> input)
    : m_owner(owner),
      m_settings(settings),
      m_input(std::move(input)),
      m_pdfDialog(owner, QString::fromLatin1(ReportFilter.data()),
                  QStringLiteral("Export report as PDF")),
      m_pngDialog(owner, QString::fromLatin1(ChartFilter.data()),
                  QStringLiteral("Export chart as PNG"))
{
}

bool ReportCommands::askNotes(QString& notes)
{
    QString stored;
    // Notes confirmed earlier win over the stored ones even when empty, so notes the user cleared
    // do not come back from the store.
    if (m_notes) {
        stored = *m_notes;
    } else {
        try {
            stored = m_settings.readText(ReportNotesValueName);
        } catch (const std::exception&) {
            // Offered empty; the line typed now replaces what did not read.
        }
    }
    QInputDialog dialog(m_owner);
    dialog.setObjectName(QStringLiteral("ReportNotes"));
    dialog.setWindowTitle(QString::fromLatin1(NotesCaption));
    dialog.setLabelText(QString::fromLatin1(NotesLabel));
    // Several lines: the engine, the customer, what was changed since the last run.
    dialog.setOption(QInputDialog::UsePlainTextEditForTextInput);
    dialog.setTextValue(stored);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    notes = notesLines(dialog.textValue());
    // Kept from here on, even if the print or file dialog that follows is cancelled, so the text
    // need not be typed again.
    m_notes = notes;
    return true;
}

MoreSettings ReportCommands::stored() const
{
    // No entry at all until notes were confirmed, as an empty one would look like notes the user
    // had cleared.
    if (!m_notes)
        return {};
    return {{ReportNotesValueName, *m_notes}};
}

bool ReportCommands::print()
{
#ifdef Q_OS_WIN
    // Windows' print dialog without any printer fails at once, without a word.
    if (!printAnswer() && QPrinterInfo::availablePrinterNames().isEmpty())
        throw UserError(
            "No printer is installed, so the report cannot be printed. Add one in "
            "Windows' Settings > Bluetooth & devices > Printers & scanners (Microsoft "
            "Print to PDF is one), or use File > Export report as PDF... instead.");
#endif
    // Asked after the printer check, so nobody types notes for a print that cannot start.
    QString notes;
    if (!askNotes(notes))
        return false;
    QPrinter printer(QPrinter::HighResolution);
    // Set before the dialog, which works on this same printer, so what the user picks there comes
    // last and holds.
    printer.setPageSize(defaultReportPageSize());
    printer.setPageMargins(QMarginsF(PrintMarginMm, PrintMarginMm, PrintMarginMm, PrintMarginMm),
                           QPageLayout::Millimeter);
    printer.setDocName(QString::fromLatin1(ReportTitle));
    // A function set here takes the dialog's place: it gets the prepared printer, and its false
    // counts as Cancel.
    if (printAnswer()) {
        if (!printAnswer()(printer))
            return false;
    } else {
        QPrintDialog dialog(&printer, m_owner);
        if (dialog.exec() != QDialog::Accepted)
            return false;
    }
    paintReport(printer, m_input(notes));
    return true;
}

bool ReportCommands::exportPdf()
{
    QString notes;
    if (!askNotes(notes) || !m_pdfDialog.Execute())
        return false;
    // The whole PDF is made before replaceFileWith() is entered, so an error while making it
    // leaves an existing file as it was.
    replaceFileWith(forceExtension(m_pdfDialog.FileName(), QString::fromLatin1(ReportExtension)),
                    reportPdf(m_input(notes)));
    return true;
}

bool ReportCommands::exportPng()
{
    if (!m_pngDialog.Execute())
        return false;
    // The input gets empty notes here, and the remembered ones stay unchanged.
    replaceFileWith(forceExtension(m_pngDialog.FileName(), QString::fromLatin1(ChartExtension)),
                    chartPng(m_input(QString())));
    return true;
}
