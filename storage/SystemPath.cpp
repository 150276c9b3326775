// File names as the system gives them.
#include "storage/SystemPath.h"

#include "core/UserError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#ifdef Q_OS_UNIX
#include <dirent.h>
#endif

namespace {

#ifdef Q_OS_UNIX
constexpr char16_t KeptByteBase = 0xDC00;  // + the byte (0x80 to 0xFF)

bool isKeptByte(QChar c)
{
    return c.unicode() >= KeptByteBase + 0x80 && c.unicode() <= KeptByteBase + 0xFF;
}

// The length of the well-formed UTF-8 sequence starting at bytes[at], 0 when there is none.
qsizetype utf8Length(const QByteArray& bytes, qsizetype at)
{
    // char may be signed, and 0xE9 would then compare as a negative number. The caller must pass
    // an at inside bytes.
    const auto byte = [&](qsizetype i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char first = byte(at);
    if (first < 0x80)
        return 1;
    qsizetype length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;  // the bounds of the second byte
    if (first >= 0xC2 && first <= 0xDF) {
        length = 2;
    } else if (first >= 0xE0 && first <= 0xEF) {
        length = 3;
        if (first == 0xE0)
            low = 0xA0;  // no overlong forms
        if (first == 0xED)
            high = 0x9F;  // no surrogates
    } else if (first >= 0xF0 && first <= 0xF4) {
        length = 4;
        if (first == 0xF0)
            low = 0x90;
        if (first == 0xF4)
            high = 0x8F;  // nothing above U+10FFFF
    } else {
        return 0;
    }
    // A sequence cut off by the end of the name is not well-formed; the check also keeps the reads
    // below inside bytes.
    if (at + length > bytes.size())
        return 0;
    // ED A0 80 would be the surrogate U+D800: its second byte is above 0x9F, so it is refused, and
    // pathFromBytes keeps all three bytes one by one.
    if (byte(at + 1) < low || byte(at + 1) > high)
        return 0;
    for (qsizetype i = 2; i < length; ++i) {
        if (byte(at + i) < 0x80 || byte(at + i) > 0xBF)
            return 0;
    }
    return length;
}

// The names in folder whose lossy decoding is name, as kept paths of the folder.
QStringList entriesShownAs(const QString& folder, const QString& name)
{
    QStringList found;
    // The folder may hold kept bytes itself, so it is opened by its bytes.
    const QByteArray where = pathBytes(folder);
    DIR* dir = ::opendir(where.constData());
    if (!dir)
        return found;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray entryName(entry->d_name);
        if (entryName == "." || entryName == "..")
            continue;
        // The bytes "caf\xE9" and "caf\xE8" both decode to "caf" and U+FFFD, so one name can have
        // several entries.
        if (QFile::decodeName(entryName) == name)
            found << pathFromBytes(entryName);
    }
    ::closedir(dir);
    return found;
}
#endif

}  // namespace

QString pathFromBytes(const QByteArray& bytes)
{
#ifdef Q_OS_UNIX
    QString path;
    path.reserve(bytes.size());
    qsizetype at = 0;
    while (at < bytes.size()) {
        qsizetype run = at;
        qsizetype length = 0;
        // For the bytes 63 61 66 E9 2E the run stops at E9: "caf" is decoded, E9 becomes U+DCE9,
        // and the next pass starts at 2E. Only well-formed bytes reach fromUtf8, so it puts in no
        // U+FFFD.
        while (run < bytes.size() && (length = utf8Length(bytes, run)) > 0)
            run += length;
        path += QString::fromUtf8(bytes.constData() + at, run - at);
        if (run < bytes.size()) {
            path += QChar(char16_t(KeptByteBase + static_cast<unsigned char>(bytes[run])));
            ++run;
        }
        at = run;
    }
    return path;
#else
    return QFile::decodeName(bytes);
#endif
}

QString pathFromArgument(const char* argument, const QString& qtArgument)
{
#ifdef Q_OS_UNIX
    // Qt's text has already lost the bytes that are not UTF-8, so only the raw argument will do.
    Q_UNUSED(qtArgument);
    return pathFromBytes(QByteArray(argument));
#else
    Q_UNUSED(argument);
    return qtArgument;
#endif
}

QByteArray pathBytes(const QString& path)
{
#ifdef Q_OS_UNIX
    if (!holdsRawBytes(path))
        return QFile::encodeName(path);
    QByteArray bytes;
    qsizetype at = 0;
    while (at < path.size()) {
        qsizetype run = at;
        while (run < path.size() && !isKeptByte(path[run]))
            ++run;
        // Encoded without the kept unit, because encodeName would not turn a lone surrogate back
        // into its byte.
        bytes += QFile::encodeName(path.mid(at, run - at));
        if (run < path.size()) {
            bytes += char(path[run].unicode() - KeptByteBase);
            ++run;
        }
        at = run;
    }
    return bytes;
#else
    return QFile::encodeName(path);
#endif
}

bool holdsRawBytes(const QString& path)
{
#ifdef Q_OS_UNIX
    for (const QChar c : path) {
        if (isKeptByte(c))
            return true;
    }
#else
    Q_UNUSED(path);
#endif
    return false;
}

QString readablePath(const QString& path)
{
#ifdef Q_OS_UNIX
    if (!holdsRawBytes(path))
        return path;
    QString shown;
    for (const QChar c : path) {
        // U+DCE9 shows as \xE9. Kept bytes start at 0x80, so the number has two digits without
        // padding.
        if (isKeptByte(c))
            shown +=
                QStringLiteral("\\x") + QString::number(c.unicode() - KeptByteBase, 16).toUpper();
        else
            shown += c;
    }
    return shown;
#else
    return path;
#endif
}

QString readableFileName(const QString& path)
{
    return readablePath(QFileInfo(path).fileName());
}

QString lossyPath(const QString& path)
{
    // Going back through the bytes lets Qt put in U+FFFD by its own rules, so the result matches
    // its own decoding.
    return holdsRawBytes(path) ? QFile::decodeName(pathBytes(path)) : path;
}

namespace {

constexpr QLatin1String StoredUrlStart("file://");

}  // namespace

QString storedPathText(const QString& path)
{
    if (!holdsRawBytes(path))
        return path;
    // The slashes stay readable: a name ending in /caf and the byte E9 is stored ending in
    // /caf%E9. Percent-encoded text is plain ASCII, so fromLatin1 loses nothing.
    return StoredUrlStart + QString::fromLatin1(pathBytes(path).toPercentEncoding("/"));
}

QString pathFromStoredText(const QString& text)
{
#ifdef Q_OS_UNIX
    // Only a text with the prefix is decoded, so a plain name holding "%20" keeps it as written.
    if (text.startsWith(StoredUrlStart))
        return pathFromBytes(
            QByteArray::fromPercentEncoding(text.mid(StoredUrlStart.size()).toLatin1()));
#endif
    return text;
}

QString resolveLossyPath(const QString& path)
{
#ifdef Q_OS_UNIX
    if (!path.contains(QChar::ReplacementCharacter))
        return path;
    // "/a/b" splits into "", "a" and "b"; the empty first part gives the leading slash back when
    // the parts are joined.
    const QStringList parts = path.split(u'/');
    QString resolved;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QString& part = parts[i];
        QString kept = part;
        if (part.contains(QChar::ReplacementCharacter)) {
            // The folder the part is in: the current one for a relative path's first part.
            const QString folder = i == 0               ? QStringLiteral(".")
                                   : resolved.isEmpty() ? QStringLiteral("/")
                                                        : resolved;
            // resolved holds the parts already matched, so a part below a folder with kept bytes
            // is looked up in the real folder.
            const QStringList found = entriesShownAs(folder, part);
            if (found.size() > 1)
                throw UserError(QStringLiteral("\"%1\" cannot be opened: the folder \"%2\" holds "
                                               "%3 names that show as \"%4\" (their bytes are "
                                               "not UTF-8), and nothing tells them apart. Rename "
                                               "them.")
                                    .arg(path, readablePath(folder))
                                    .arg(found.size())
                                    .arg(part)
                                    .toStdString());
            if (found.size() == 1)
                kept = found.front();
        }
        if (i > 0)
            resolved += u'/';
        resolved += kept;
    }
    return resolved;
#else
    return path;
#endif
}
