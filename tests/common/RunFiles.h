// Runs written straight into a runs folder, as the history leaves them once finished: for the
// tests of the folder, its listing and the run browser.
#pragma once

#include "storage/RunFolder.h"
#include "tests/common/ExportFiles.h"
#include "tests/common/FrameBytes.h"

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>

#include <vector>

// at4300 frames at 4300 rpm (period 10000), then at2100 at 2100 rpm (period 20000).
inline std::vector<std::uint8_t> runFrames(int at4300, int at2100 = 0)
{
    std::vector<std::uint8_t> bytes;
    for (int i = 0; i < at4300; ++i)
        appendFrame(bytes, frameBytes(1, 1, std::uint16_t(200 + i), 10000));
    for (int i = 0; i < at2100; ++i)
        appendFrame(bytes, frameBytes(1, 1, 300, 20000));
    return bytes;
}

inline QByteArray runBytes(const std::vector<std::uint8_t>& bytes)
{
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

// A finished run of frameCount frames at 4300 rpm, started at start, a minute long; its capture.
inline QString makeRun(const QString& folder, const QDateTime& start, int frameCount,
                       const QString& port = {}, const QString& notes = {})
{
    RunInfo run;
    run.capturePath = newRunPath(folder, start);
    run.start = start;
    run.end = start.addSecs(60);
    run.port = port;
    run.sensorPos = 12;
    run.frames = std::uint64_t(frameCount);
    run.minRpm = frameCount > 0 ? 4300 : 0;
    run.maxRpm = run.minRpm;
    run.notes = notes;
    writeBytes(run.capturePath, runBytes(runFrames(frameCount)));
    writeSidecar(run);
    return run.capturePath;
}

// Puts a finished run (its capture's name as newRunPath gives it) with bytes into folder whole:
// made aside and moved in, so that a listing under way never sees it half made (and mends
// none). Its capture in folder; empty when it cannot be moved.
inline QString placeRun(const QString& folder, RunInfo run, const QByteArray& bytes)
{
    QTemporaryDir aside;
    run.capturePath = QDir(aside.path()).filePath(QFileInfo(run.capturePath).fileName());
    writeBytes(run.capturePath, bytes);
    writeSidecar(run);
    const QString placed = QDir(folder).filePath(QFileInfo(run.capturePath).fileName());
    if (!QFile::rename(sidecarPathOf(run.capturePath), sidecarPathOf(placed)) ||
        !QFile::rename(run.capturePath, placed))
        return {};
    return placed;
}
