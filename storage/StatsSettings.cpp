/*
 * Turns the reference path and the tolerance into setting texts and back. Reading takes the
 * store's text through pathFromStoredText or toleranceFromText. Saving goes through storedPathText
 * and toleranceText, either straight to the store or as a list for a caller to write. Nothing is
 * cached here, so each read asks the store again.
 */
#include "storage/StatsSettings.h"

#include "core/StatsReport.h"
#include "core/UserError.h"
#include "storage/IntegerText.h"
#include "storage/SettingsStore.h"
#include "storage/StorageNames.h"
#include "storage/SystemPath.h"

QString readReferenceName(const SettingsStore& store)
{
    return pathFromStoredText(store.readText(ReferenceValueName));
}

QString toleranceText(int tolerance)
{
    return QString::number(tolerance);
}

int toleranceFromText(const QString& text)
{
    // An empty text stands for a value that was not stored, so it is no error.
    if (text.isEmpty())
        return DefaultTolerance;
    const auto refuse = [&text] {
        return UserError(QString::fromLatin1(InvalidToleranceText)
                             .arg(QString::fromLatin1(ToleranceValueName), text)
                             .arg(DefaultTolerance)
                             .toStdString());
    };
    std::int32_t value = 0;
    try {
        value = integerFromText(text);
    } catch (const UserError&) {
        // A parse error is thrown again under the setting's own name, so the user learns which
        // stored value was refused.
        throw refuse();
    }
    if (value < MinTolerance || value > MaxTolerance)
        throw refuse();
    return value;
}

int readTolerance(const SettingsStore& store)
{
    return toleranceFromText(store.readText(ToleranceValueName));
}

MoreSettings statsSettings(const QString& reference, int tolerance)
{
    return {{ReferenceValueName, storedPathText(reference)},
            {ToleranceValueName, toleranceText(tolerance)}};
}

void writeStatsSettings(const SettingsStore& store, const QString& reference, int tolerance)
{
    store.writeText(ReferenceValueName, storedPathText(reference));
    store.writeText(ToleranceValueName, toleranceText(tolerance));
}
