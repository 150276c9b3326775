// The report of a measurement laid out for paper: page 1 the title, the heading, the verdict,
// the advance curve with the reference and its band (with a difference strip under it), and
// the summary line; the next pages the table, its rows marked pass or fail, shared out evenly. Laid
// out for the page the device has, A4 or Letter alike; printed, written as PDF, and the chart alone
// as a picture.
#pragma once

#include "core/AdvanceTable.h"
#include "core/LinkCounters.h"
#include "core/ReferenceCurve.h"
#include "core/ReportContent.h"

#include <QByteArray>
#include <QImage>
#include <QPageSize>
#include <QSize>
#include <QString>

#include <optional>

class QPagedPaintDevice;

// Everything a report shows, read once.
struct ReportInput {
    ReportHeading heading;
    TableReading reading;
    std::optional<ReferenceCurve> reference;
    double tolerance = 1;
    int binFrames = 0;  // bins with fewer are drawn hollow and left out of the verdict
    // The legend's names of the two curves, given when a run is the reference.
    QString curveName;
    QString referenceName;
    std::optional<LinkCounters> link;  // a capture's: what the framer made of it

    const ReferenceCurve* curve() const { return reference ? &*reference : nullptr; }
};

// Paints the whole report on device, starting on its current page: a printer from the print
// dialog or a PDF writer. Returns the number of pages.
int paintReport(QPagedPaintDevice& device, const ReportInput& input);

// The user's paper (ReportPaper), for the window's print and PDF export alike.
QPageSize defaultReportPageSize();

// The report as a PDF document on pages of pageSize.
QByteArray reportPdf(const ReportInput& input, const QPageSize& pageSize = defaultReportPageSize());

// The chart alone, black on white, as on page 1, with a title line (the report's title, when
// it was measured or printed) and the legend above it.
QImage chartPicture(const ReportInput& input, QSize size = QSize(1600, 1000));
// The same as PNG file content.
QByteArray chartPng(const ReportInput& input, QSize size = QSize(1600, 1000));
