/*
 * Puts a run's facts into the words and string fields that a report's heading and a legend use.
 * Both send the notes through the same tidying, so the legend's note matches the first line of the
 * heading's notes.
 */
#include "ui/report/ReportText.h"

#include <QStringList>

QString notesLines(const QString& notes)
{
    QStringList lines;
    for (const QString& line : notes.split(u'\n')) {
        // simplified() also drops a carriage return and inner runs of spaces: "  cold   start "
        // becomes "cold start".
        const QString tidy = line.simplified();
        if (!tidy.isEmpty())
            lines << tidy;
    }
    return lines.join(u'\n');
}

QString runLegend(const QString& measured, const QString& notes)
{
    QString text = QStringLiteral("this run");
    // The start alone, to the second: the duration is in the heading.
    const QString start = measured.section(QStringLiteral(" ("), 0, 0);
    if (!start.isEmpty())
        text += u' ' + start;
    // Tidied first, so blank lines above are skipped: "\n\ncold start" adds ", cold start".
    const QString first = notesLines(notes).section(u'\n', 0, 0);
    if (!first.isEmpty())
        text += QStringLiteral(", ") + first;
    return text;
}

ReportHeading reportHeading(const QDateTime& when, const QString& source, bool fromCapture,
                            std::uint8_t sensorPos, const QString& notes, const QString& reference,
                            double tolerance, const QString& measured)
{
    ReportHeading heading;
    heading.when = when.toString(QStringLiteral("yyyy-MM-dd HH:mm")).toStdString();
    heading.source = source.toStdString();
    heading.fromCapture = fromCapture;
    heading.sensorPos = sensorPos;
    heading.notes = notesLines(notes).toStdString();
    heading.reference = reference.toStdString();
    heading.tolerance = tolerance;
    heading.measured = measured.toStdString();
    return heading;
}
