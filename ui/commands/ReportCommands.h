// File > "Print report...", "Export report as PDF..." and "Export chart as PNG...": the notes
// line asked for (and remembered), the print dialog or the file chosen, and the pages or the
// picture written whole or not at all.
#pragma once

#include "storage/SettingsStore.h"
#include "ui/report/ReportDocument.h"
#include "ui/report/ReportText.h"
#include "ui/widgets/FileDialog.h"
#include "ui/widgets/SaveDialog.h"

#include <QString>

#include <functional>
#include <optional>

class QPrinter;
class QWidget;
class SettingsStore;

inline constexpr auto ReportFilter = filterText("PDF", ReportExtension);
inline constexpr auto ChartFilter = filterText("PNG", ChartExtension);
constexpr const char* NotesCaption = "Report";
constexpr const char* NotesLabel = "Notes for the report (engine, customer, what was changed):";

class ReportCommands {
public:
    // input reads what the report shows at the moment it is made, with notes the user typed.
    ReportCommands(QWidget* owner, const SettingsStore& settings,
                   std::function<ReportInput(const QString& notes)> input);

    // Each false when the user cancelled; throws UserError when the file cannot be written.
    bool print();
    bool exportPdf();
    bool exportPng();

    // What is saved beside the port and the position: the notes typed last, once there are.
    MoreSettings stored() const;

    SaveDialog& pdfDialog() { return m_pdfDialog; }
    SaveDialog& pngDialog() { return m_pngDialog; }

    // Takes the place of the print dialog: given the printer, sets it up and returns true to
    // print, false for Cancel. While set, no dialog is shown.
    using PrintAnswer = std::function<bool(QPrinter&)>;
    static void setPrintAnswer(PrintAnswer answer) { printAnswer() = std::move(answer); }

private:
    static PrintAnswer& printAnswer()
    {
        static PrintAnswer answer;
        return answer;
    }
    // The notes line, offered as typed last (in this run, else as saved); false when cancelled.
    bool askNotes(QString& notes);

    QWidget* m_owner;
    const SettingsStore& m_settings;
    std::function<ReportInput(const QString&)> m_input;
    std::optional<QString> m_notes;  // typed in this run
    SaveDialog m_pdfDialog;
    SaveDialog m_pngDialog;
};
