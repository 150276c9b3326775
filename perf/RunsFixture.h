// Runs written straight into a folder for the benchmarks of the run history: many small runs,
// finished or cut off by a kill, as the history would have left them.
#pragma once

#include "perf/HourCapture.h"
#include "storage/RunFolder.h"

#include <QDateTime>
#include <QFile>
#include <QString>

// A run as the history leaves it: ten frames, and a sidecar with its end and two lines of notes
// or, killed, without either.
inline bool makeRuns(const QString& folder, int count, bool ended)
{
    const QByteArray capture = hourOfFrames().left(10 * qsizetype(FrameSize));
    const QDateTime first = QDateTime::currentDateTimeUtc().addDays(-30);
    for (int i = 0; i < count; ++i) {
        const QDateTime start = first.addSecs(60 * i);
        const QString path = newRunPath(folder, start);
        QFile bytes(path);
        if (!bytes.open(QIODevice::WriteOnly) || bytes.write(capture) != capture.size())
            return false;
        // Written plainly: writeSidecar hands each to the disk, which only the set-up would pay.
        QFile sidecar(sidecarPathOf(path));
        const QString when = start.toString(Qt::ISODateWithMs);
        const QString end = ended
                                ? QStringLiteral(
                                      "\"end\":\"%1\",\"notes\":\"Jawa 350/634, run %2\\ncustomer "
                                      "Novak, stator plate +2 mm\",")
                                      .arg(start.addSecs(30).toString(Qt::ISODateWithMs))
                                      .arg(i)
                                : QString();
        const QByteArray json = QStringLiteral(
                                    "{\"start\":\"%1\",%2\"port\":\"/dev/ttyUSB0\","
                                    "\"sensorPos\":12,\"frames\":%3,\"minRpm\":%4,"
                                    "\"maxRpm\":%5}")
                                    .arg(when, end)
                                    .arg(ended ? 10 : 0)
                                    .arg(ended ? 1000 : 0)
                                    .arg(ended ? 8500 : 0)
                                    .toUtf8();
        if (!sidecar.open(QIODevice::WriteOnly) || sidecar.write(json) != json.size())
            return false;
    }
    return true;
}
