/*
 * Turns the bytes of a text or XML export into a ReferenceCurve, or throws a UserError naming the
 * path and the spot at fault. readReferenceFile opens and reads the file under a size limit and
 * hands the bytes to readReferenceBytes, which picks readText or readXml by the first character
 * that is not a blank. Both parsers check a whole record before addPoint files its advance, so a
 * bin in the curve stands for a record whose other fields were valid too. The curve and the last
 * bin are locals of the parser, so a refusal drops what was read.
 */
#include "storage/ReferenceFile.h"

#include "core/TextTable.h"
#include "core/UserError.h"
#include "storage/RegularFile.h"
#include "storage/StorageNames.h"
#include "storage/SystemPath.h"

#include <QDir>
#include <QFile>
#include <QList>
#include <QXmlStreamReader>

#include <charconv>
#include <optional>

namespace {

// Larger than any export the program writes (192 short lines, or 191 small records).
constexpr qint64 MaxReferenceBytes = 1 << 20;

// Being [[noreturn]], it ends the parse at the call. The parsers rely on that when they
// dereference their optionals right after the checks.
[[noreturn]] void refuse(const QString& path, const QString& what)
{
    throw UserError(QString::fromLatin1(CannotReadReferenceText)
                        .arg(QDir::toNativeSeparators(readablePath(path)), what)
                        .toStdString());
}

// Accepts the ASCII range from space to tilde. A byte of a UTF-8 sequence fails whether char is
// signed (it is negative, below the space) or unsigned (it is above the tilde).
bool isPrintable(QByteArrayView text)
{
    for (const char c : text) {
        if (c < ' ' || c > '~')
            return false;
    }
    return true;
}

// The field as the message shows it: quoted when it is plain text.
QString shown(QByteArrayView field)
{
    if (field.isEmpty())
        return QStringLiteral("an empty field");
    // The limit of 40 bytes keeps the message short when a damaged line yields a huge field. What
    // passes is plain ASCII, so fromLatin1 below shows it exactly.
    if (!isPrintable(field) || field.size() > 40)
        return QStringLiteral("a field that is not text");
    return u'"' + QString::fromLatin1(field.data(), field.size()) + u'"';
}

// Decimal digits with an optional leading "-", within [low, high]; nothing else.
std::optional<int> wholeNumber(QByteArrayView text, int low, int high)
{
    const char* begin = text.data();
    const char* end = begin + text.size();
    // Steps over the minus only to look at the first digit; from_chars starts at begin and reads
    // the sign itself. A lone "-" leaves digits at end and is refused.
    const char* digits = begin != end && *begin == '-' ? begin + 1 : begin;
    if (digits == end || *digits < '0' || *digits > '9')
        return std::nullopt;
    int value = 0;
    const auto [stop, error] = std::from_chars(begin, end, value);
    // stop must reach the end, so "12a" is refused, and a number too large for int sets error
    // instead of wrapping. Leading zeros pass: "0100" reads as 100.
    if (error != std::errc() || stop != end || value < low || value > high)
        return std::nullopt;
    return value;
}

// Volts as the grid writes them: digits, and a "." with one digit when the tenth is not 0.
bool isVolts(QByteArrayView text)
{
    const qsizetype dot = text.indexOf('.');
    if (dot < 0)
        return wholeNumber(text, 0, 25).has_value();
    // "12.5" has its dot at 2 and a size of 4, which is dot + 2, and passes; "12.", "12.0" and
    // "12.34" do not. The size is tested before text[dot + 1] is read, which keeps the index in
    // range.
    return wholeNumber(text.first(dot), 0, 25).has_value() && text.size() == dot + 2 &&
           text[dot + 1] >= '1' && text[dot + 1] <= '9';
}

// The bin of an RPM text: 1000 to 20000 in steps of 100.
std::optional<int> binOfRpm(QByteArrayView text)
{
    const auto rpm = wholeNumber(text, FirstShownBin * 100, LastShownBin * 100);
    // "3400" gives bin 34, while "3450" leaves a remainder of 50 and is refused rather than
    // rounded.
    if (!rpm || *rpm % 100 != 0)
        return std::nullopt;
    return *rpm / 100;
}

// Files one bin into the curve; the bins must ascend, as the exports write them.
void addPoint(ReferenceCurve& curve, int& lastBin, int bin, int advance, const QString& path,
              const QString& where)
{
    // Both parsers start lastBin at 0, below any bin that binOfRpm returns, so the first record
    // passes. An equal bin is refused as well, so a duplicate cannot overwrite an earlier advance.
    if (bin <= lastBin)
        refuse(path, QStringLiteral("%1: %2 rpm does not follow %3 rpm in ascending order")
                         .arg(where)
                         .arg(bin * 100)
                         .arg(lastBin * 100));
    lastBin = bin;
    // The cast loses nothing, because both parsers have held advance within -32768 to 32767 before
    // the call.
    curve.advance[bin] = static_cast<std::int16_t>(advance);
}

// Walks the bytes without copying them: line and its fields are views into bytes. at is the start
// of the next line, and number counts from 1 for the messages. Input with the header alone returns
// an empty curve, which readReferenceBytes refuses.
ReferenceCurve readText(const QString& path, const QByteArray& bytes)
{
    static const char* const FieldNames[] = {"RPM", "Delay", "Deg", "Volt L", "Volt H"};
    ReferenceCurve curve;
    int lastBin = 0;
    qsizetype at = 0;
    for (int number = 1; at < bytes.size(); ++number) {
        const QString where = QStringLiteral("line %1").arg(number);
        // Our exports end their lines with CR LF; an editor may have saved them with LF alone.
        const qsizetype end = bytes.indexOf('\n', at);
        QByteArrayView line = QByteArrayView(bytes).sliced(at, (end < 0 ? bytes.size() : end) - at);
        // Refused even if the line would parse: a last field of 143 cut to 14 is still a valid
        // number, but not the one that was written.
        if (end < 0)
            refuse(path, where + QStringLiteral(" is cut short: it does not end with CR LF or LF"));
        if (line.endsWith('\r'))
            line.chop(1);
        // One CR has been taken off the end, so a CR found here stands inside the line or was
        // doubled before the LF.
        if (line.contains('\r'))
            refuse(path, where + QStringLiteral(" holds a line break that is not CR LF or LF"));
        // Moved on before the header's continue, so that both ways through the loop make progress.
        at = end + 1;
        if (number == 1) {
            // Compared byte for byte, so a byte order mark before the header is refused here,
            // although readReferenceBytes skips one when it chooses the parser.
            if (line != QByteArrayView(TextTableHeader))
                refuse(path, QStringLiteral("line 1 is not the text export's header \"%1\"")
                                 .arg(QString::fromLatin1(TextTableHeader)));
            continue;
        }
        const QList<QByteArrayView> fields = [&] {
            QList<QByteArrayView> parts;
            qsizetype from = 0;
            // Empty parts are kept, and the piece after the last ";" is added below even when it
            // is empty. A sixth ";"-separated part, such as a trailing ";" leaves, therefore fails
            // the count, and so does a blank line, which gives one part.
            for (qsizetype semi; (semi = line.indexOf(';', from)) >= 0; from = semi + 1)
                parts << line.sliced(from, semi - from);
            parts << line.sliced(from);
            return parts;
        }();
        if (fields.size() != 5)
            refuse(path, QStringLiteral("%1 has %2 fields separated by \";\", not 5")
                             .arg(where)
                             .arg(fields.size()));
        const auto bin = binOfRpm(fields[0]);
        // The delay and the two voltages are checked but not kept; only the bin and the advance
        // reach the curve.
        const auto delay = wholeNumber(fields[1], 0, EmptyCell - 1);
        const auto advance = wholeNumber(fields[2], -32768, 32767);
        const bool valid[] = {bin.has_value(), delay.has_value(), advance.has_value(),
                              isVolts(fields[3]), wholeNumber(fields[4], 0, 255).has_value()};
        // Names the first bad field from the left. Past this loop bin and advance are known to
        // hold values.
        for (int i = 0; i < 5; ++i) {
            if (!valid[i])
                refuse(path, QStringLiteral("%1: %2 in field %3 is not a valid value")
                                 .arg(where, shown(fields[i]), QString::fromLatin1(FieldNames[i])));
        }
        addPoint(curve, lastBin, *bin, *advance, path, where);
    }
    return curve;
}

// Pulls tokens one by one and tracks the nesting in depth. fields holds the finished fields of the
// record being read, so its size tells which element must come next. Comments and processing
// instructions match no branch and are passed over.
ReferenceCurve readXml(const QString& path, const QByteArray& bytes)
{
    static const char* const Fields[] = {XmlRpmElement, XmlAngleElement, XmlDelayElement};
    ReferenceCurve curve;
    int lastBin = 0;
    QXmlStreamReader reader(bytes);
    const auto where = [&reader] { return QStringLiteral("line %1").arg(reader.lineNumber()); };
    // 0: before the root, 1: in NewDataSet, 2: in Table1, 3: in a field.
    int depth = 0;
    QList<QByteArray> fields;
    QByteArray text;
    bool rootSeen = false;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::StartElement) {
            const QString name = reader.qualifiedName().toString();
            // With two fields done, depth 2 expects Fields[2]. With three done, or inside a field,
            // expected is empty and matches no element name, so extra and nested elements are
            // refused.
            const QString expected = depth == 0   ? QString::fromLatin1(XmlRootElement)
                                     : depth == 1 ? QString::fromLatin1(XmlRecordElement)
                                     : depth == 2 && fields.size() < 3
                                         ? QString::fromLatin1(Fields[fields.size()])
                                         : QString();
            if (rootSeen && depth == 0)
                refuse(path, where() + QStringLiteral(": a second root element <%1>").arg(name));
            if (name != expected)
                refuse(
                    path,
                    expected.isEmpty()
                        ? QStringLiteral("%1: element <%2> where none belongs").arg(where(), name)
                        : QStringLiteral("%1: element <%2> where <%3> belongs")
                              .arg(where(), name, expected));
            rootSeen = true;
            ++depth;
            text.clear();
        } else if (token == QXmlStreamReader::Characters) {
            // The text of one field can arrive in several tokens, so it is appended. Elsewhere
            // only white space, such as indentation, may stand.
            if (depth == 3)
                text += reader.text().toUtf8();
            else if (!reader.isWhitespace())
                refuse(path, where() + QStringLiteral(": text outside the rpm, angle and rpm1 "
                                                      "elements"));
        } else if (token == QXmlStreamReader::EntityReference) {
            // An entity the reader cannot expand would drop out of the number it stands in
            // ("1&x;000" read as 1000); the exports write none.
            refuse(path, QStringLiteral("%1: the entity &%2; (the exports hold none)")
                             .arg(where(), reader.name().toString()));
        } else if (token == QXmlStreamReader::DTD) {
            refuse(path, where() + QStringLiteral(": a document type declaration (the exports "
                                                  "hold none)"));
        } else if (token == QXmlStreamReader::EndElement) {
            if (depth == 3) {
                // An element without text adds an empty entry, so it is reported as an invalid
                // value and not as a missing element.
                fields << text;
            } else if (depth == 2) {
                // Must come before fields is indexed below. The size is also the index of the
                // first element not seen: after two fields the message names Fields[2].
                if (fields.size() < 3)
                    refuse(path, QStringLiteral("%1: <%2> lacks its element <%3>")
                                     .arg(where(), QString::fromLatin1(XmlRecordElement),
                                          QString::fromLatin1(Fields[fields.size()])));
                // The order is that of Fields: the advance comes second and the delay third, the
                // reverse of the text export.
                const auto bin = binOfRpm(fields[0]);
                const auto advance = wholeNumber(fields[1], -32768, 32767);
                const bool valid[] = {bin.has_value(), advance.has_value(),
                                      wholeNumber(fields[2], 0, EmptyCell - 1).has_value()};
                for (int i = 0; i < 3; ++i) {
                    if (!valid[i])
                        refuse(path,
                               QStringLiteral("%1: %2 in element <%3> is not a valid value")
                                   .arg(where(), shown(fields[i]), QString::fromLatin1(Fields[i])));
                }
                addPoint(curve, lastBin, *bin, *advance, path, where());
                fields.clear();
            }
            --depth;
        }
    }
    // atEnd() also turns true on a parse error, so a document cut short leaves the loop and is
    // refused here, whatever the curve holds by then.
    if (reader.hasError())
        refuse(path, QStringLiteral("line %1, column %2: not well-formed XML: %3")
                         .arg(reader.lineNumber())
                         .arg(reader.columnNumber())
                         .arg(reader.errorString()));
    return curve;
}

}  // namespace

ReferenceCurve readReferenceBytes(const QString& path, const QByteArray& bytes)
{
    if (bytes.isEmpty())
        refuse(path, QStringLiteral("the file is empty"));
    // The text export starts with its header; anything starting with "<" is taken as XML.
    qsizetype first = bytes.startsWith("\xef\xbb\xbf") ? 3 : 0;
    // The skipping serves only the choice of parser; the parser itself gets the bytes from their
    // start.
    while (first < bytes.size() && (bytes[first] == ' ' || bytes[first] == '\t' ||
                                    bytes[first] == '\r' || bytes[first] == '\n'))
        ++first;
    // In a file of nothing but blanks first reaches the end. The bounds test guards the index, and
    // the file goes to readText, which refuses it.
    const bool xml = first < bytes.size() && bytes[first] == '<';
    ReferenceCurve curve = xml ? readXml(path, bytes) : readText(path, bytes);
    if (curve.empty())
        refuse(path, QStringLiteral("the file holds no bin from 1000 to 20000 rpm"));
    return curve;
}

ReferenceCurve readReferenceFile(const QString& path)
{
    QFile file;
    const QString reason = openRegularFile(file, path, QIODevice::ReadOnly);
    if (!reason.isEmpty())
        refuse(path, reason);
    if (file.size() > MaxReferenceBytes)
        refuse(path,
               QStringLiteral("the file is larger than any export (%1 bytes)").arg(file.size()));
    // The file may have grown since its size was taken. Asking for one byte more than the limit
    // lets the check below tell a file of exactly 1048576 bytes from a larger one without reading
    // all of it.
    const QByteArray bytes = file.read(MaxReferenceBytes + 1);
    // Checked before the bytes are used, since a failed read can return none and would then be
    // reported as an empty file.
    if (file.error() != QFileDevice::NoError)
        refuse(path, file.errorString());
    if (bytes.size() > MaxReferenceBytes)
        refuse(path, QStringLiteral("the file is larger than any export"));
    return readReferenceBytes(path, bytes);
}
