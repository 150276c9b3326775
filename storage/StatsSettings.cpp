#include "StatsSettings.h"

#include "IntegerText.h"
#include "SettingsStore.h"
#include "StatsReport.h"
#include "StorageNames.h"
#include "UserError.h"

QString ReadReferenceName(const SettingsStore& store)
{
    return store.readText(ReferenceValueName);
}

QString ToleranceText(int tolerance)
{
    return QString::number(tolerance);
}

int ToleranceFromText(const QString& text)
{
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
        value = IntegerFromText(text);
    } catch (const UserError&) {
        throw refuse();
    }
    if (value < MinTolerance || value > MaxTolerance)
        throw refuse();
    return value;
}

int ReadTolerance(const SettingsStore& store)
{
    return ToleranceFromText(store.readText(ToleranceValueName));
}

void WriteStatsSettings(const SettingsStore& store, const QString& reference, int tolerance)
{
    store.writeText(ReferenceValueName, reference);
    store.writeText(ToleranceValueName, ToleranceText(tolerance));
}
