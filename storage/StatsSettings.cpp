/*
 * Turns stored texts into a reference file name, a tolerance and a bin frame count, and turns them
 * back into texts for the store. Reading goes through SettingsStore::readText, where an absent
 * value arrives as the empty text; the two numbers then take their defaults, and a text that
 * doesn't fit is thrown as a UserError naming it. Writing either collects the texts for one joint
 * write or stores two of them directly.
 */
#include "storage/StatsSettings.h"

#include "core/StatsReport.h"
#include "core/UserError.h"
#include "storage/IntegerText.h"
#include "storage/SettingsStore.h"
#include "storage/StorageNames.h"
#include "storage/SystemPath.h"

#include <algorithm>

QString readReferenceName(const SettingsStore& store)
{
    return pathFromStoredText(store.readText(ReferenceValueName));
}

QString toleranceText(double tolerance)
{
    // Whole degrees as a whole number, which the versions before tenths read too.
    return QString::fromStdString(toleranceDegreesText(tolerance));
}

double toleranceFromText(const QString& text)
{
    if (text.isEmpty())
        return DefaultTolerance;
    const auto refuse = [&text] {
        return UserError(QString::fromLatin1(InvalidToleranceText)
                             .arg(QString::fromLatin1(ToleranceValueName), text)
                             .arg(DefaultTolerance)
                             .toStdString());
    };
    // Whole degrees as the integer rule reads them; tenths as digits, "." and one digit.
    const qsizetype dot = text.indexOf(u'.');
    // Counting in whole tenths keeps the range check exact: "1.5" becomes 15 and is returned as
    // 1.5.
    std::int32_t tenths = 0;
    try {
        if (dot < 0) {
            const std::int32_t whole = integerFromText(text);
            // Checked before the multiplication, so a huge stored number is refused here and
            // cannot overflow tenths.
            if (whole < MinTolerance || whole > MaxTolerance)
                throw refuse();
            tenths = whole * 10;
        } else {
            const QString whole = text.first(dot);
            const QString tenth = text.sliced(dot + 1);
            const auto isDigit = [](QChar c) { return c >= u'0' && c <= u'9'; };
            // all_of is true for an empty text, so ".5" needs the isEmpty test; the size test
            // refuses "1." before tenth[0] is read, and "1.2.3" as well.
            if (whole.isEmpty() || !std::all_of(whole.begin(), whole.end(), isDigit) ||
                tenth.size() != 1 || !isDigit(tenth[0]))
                throw refuse();
            tenths = integerFromText(whole) * 10 + (tenth[0].unicode() - u'0');
        }
    } catch (const UserError&) {
        // Replaces integerFromText's own message with the one naming the setting and its default;
        // a refusal thrown above passes through here with the same text.
        throw refuse();
    }
    // The tenths branch has not been range-checked yet: "10.0" gives 100 and passes, "10.1" gives
    // 101 and is refused.
    if (tenths < MinTolerance * 10 || tenths > MaxTolerance * 10)
        throw refuse();
    return tenths / 10.0;
}

double readTolerance(const SettingsStore& store)
{
    return toleranceFromText(store.readText(ToleranceValueName));
}

int readBinFrames(const SettingsStore& store)
{
    const QString text = store.readText(BinFramesValueName);
    if (text.isEmpty())
        return DefaultBinFrames;
    try {
        const std::int32_t value = integerFromText(text);
        if (value >= MinBinFrames && value <= MaxBinFrames)
            return value;
    } catch (const UserError&) {
        // Said below, as a number out of range is.
    }
    throw UserError(QString::fromLatin1(InvalidBinFramesText)
                        .arg(QString::fromLatin1(BinFramesValueName), text)
                        .arg(DefaultBinFrames)
                        .toStdString());
}

MoreSettings statsSettings(const QString& reference, double tolerance, int binFrames)
{
    // The pairs hold only pointers to the names, which stay valid because they are string
    // literals.
    return {{ReferenceValueName, storedPathText(reference)},
            {ToleranceValueName, toleranceText(tolerance)},
            {BinFramesValueName, QString::number(binFrames)}};
}

void writeStatsSettings(const SettingsStore& store, const QString& reference, double tolerance)
{
    // Two separate writes: if the second one throws, the new reference is already stored beside
    // the old tolerance.
    store.writeText(ReferenceValueName, storedPathText(reference));
    store.writeText(ToleranceValueName, toleranceText(tolerance));
}
