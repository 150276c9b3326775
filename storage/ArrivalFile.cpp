/*
 * Finds the arrival index lying beside a capture and loads it in one bounded pass, then lets
 * ArrivalIndex judge the records against the capture's present size.
 */
#include "storage/ArrivalFile.h"

#include "storage/RegularFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <vector>

QString arrivalIndexPathOf(const QString& capturePath)
{
    // Only the last suffix is replaced, and the folder is kept: "a.b.bin" gives "a.b.idx".
    const QFileInfo info(capturePath);
    return info.dir().filePath(info.completeBaseName() + QStringLiteral(".idx"));
}

ArrivalIndex readArrivalIndex(const QString& capturePath)
{
    const qint64 captureBytes = QFileInfo(capturePath).size();
    QFile file;
    if (captureBytes <= 0 ||
        !openRegularFile(file, arrivalIndexPathOf(capturePath), QIODevice::ReadOnly).isEmpty())
        return {};
    // No more than a record per capture byte can be valid: a huge foreign file is not read
    // whole.
    const qint64 limit = std::min(file.size(), captureBytes * qint64(ArrivalRecordSize));
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(std::max<qint64>(limit, 0)));
    qint64 done = 0;
    while (done < limit) {
        const qint64 n = file.read(reinterpret_cast<char*>(bytes.data()) + done, limit - done);
        if (n <= 0)
            break;
        done += n;
    }
    // A failed or early-ending read keeps what came before it; the unread zero bytes are cut off,
    // or they would be handed on as records.
    bytes.resize(static_cast<std::size_t>(done));
    return ArrivalIndex(bytes, static_cast<std::uint64_t>(captureBytes));
}
