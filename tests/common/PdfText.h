// Reading a PDF back in tests with poppler's tools (poppler-utils, installed by scripts/deps.sh):
// its text line by line, its page count and paper, its first page as a picture.
#pragma once

#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

// What poppler's program prints, or the empty text (and a warning naming it) when it is missing
// or fails.
inline QString popplerOutput(const char* name, const QStringList& arguments)
{
    const QString program = QStandardPaths::findExecutable(QString::fromLatin1(name));
    if (program.isEmpty()) {
        qWarning("%s (poppler-utils) is missing: scripts/deps.sh installs it", name);
        return {};
    }
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(30000) || process.exitCode() != 0) {
        qWarning("%s failed: %s", name, process.readAllStandardError().constData());
        return {};
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The PDF's text laid out as on the page, each line's runs of spaces made one and ligatures
// ("ﬀ") letters again; empty lines left out.
inline QStringList pdfLines(const QString& pdf)
{
    const QString text =
        popplerOutput("pdftotext", {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    QStringList lines;
    for (QString line : text.normalized(QString::NormalizationForm_KC).split(u'\n')) {
        line = line.simplified();
        if (!line.isEmpty())
            lines << line;
    }
    return lines;
}

// The number of pages; 0 when it does not read.
inline int pdfPages(const QString& pdf)
{
    const QRegularExpression pages(QStringLiteral("^Pages:\\s+(\\d+)$"),
                                   QRegularExpression::MultilineOption);
    return pages.match(popplerOutput("pdfinfo", {pdf})).captured(1).toInt();
}

// The first page at dpi, rendered into prefix + ".png".
inline QImage pdfFirstPage(const QString& pdf, const QString& prefix, int dpi = 60)
{
    popplerOutput("pdftoppm", {QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                               QStringLiteral("1"), QStringLiteral("-r"), QString::number(dpi),
                               QStringLiteral("-png"), QStringLiteral("-singlefile"), pdf, prefix});
    return QImage(prefix + QStringLiteral(".png"));
}
