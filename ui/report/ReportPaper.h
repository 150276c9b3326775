// The paper a report is laid out on: the one asked for (--paper), else the user's own, read
// from the system's paper setting where it has one (Windows' regional format, the C library's
// LC_PAPER), else from the country of the system's locale. Never from the default QLocale,
// which the window sets to C for its number formats.
#pragma once

#include <QLocale>
#include <QPageSize>
#include <QString>

#include <optional>

enum class ReportPaper { A4, Letter };

// "A4" or "Letter" (any letter case) as the paper; nothing for any other text.
std::optional<ReportPaper> reportPaperNamed(const QString& name);

QPageSize pageSizeOf(ReportPaper paper);

// Letter in the countries that use it (the United States and their territories, Canada,
// Mexico, the Philippines, parts of Central and South America), A4 everywhere else.
ReportPaper paperOfTerritory(QLocale::Territory territory);

// The paper a system's paper size in millimetres (either way round) stands for: Letter and
// Legal give Letter, the ISO A sizes give A4; otherwise for any other size.
ReportPaper paperOfSize(int widthMm, int heightMm, ReportPaper otherwise);

// The user's paper, as the system gives it.
ReportPaper systemReportPaper();
