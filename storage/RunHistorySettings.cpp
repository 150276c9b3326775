/*
 * Turns the history's stored texts into a switch and a bound, each value checked against its own
 * range and replaced by its default when it fails, and gives the switch back as text for saving.
 */
#include "storage/RunHistorySettings.h"

#include "core/UserError.h"
#include "storage/IntegerText.h"
#include "storage/SettingsStore.h"
#include "storage/StorageNames.h"

namespace {

constexpr int MaxRuns = 100000;
constexpr int MaxMegabytes = 1 << 20;  // 1 TiB
constexpr qint64 Mebibyte = qint64{1} << 20;

// The stored whole number from low to high, fallback when absent; a bad one adds a problem.
int readBounded(const SettingsStore& store, const char* name, int low, int high, int fallback,
                QStringList& problems)
{
    const QString text = store.readText(name);
    // Also empty when the store has a problem() or cannot be opened, so the default is then used
    // without a problem text.
    if (text.isEmpty())
        return fallback;
    try {
        const std::int32_t value = integerFromText(text);
        if (value >= low && value <= high)
            return value;
    } catch (const UserError&) {
    }
    // Reached both by a text that does not convert and by a number out of range.
    problems << QString::fromLatin1(InvalidHistoryText)
                    .arg(QString::fromLatin1(name), text)
                    .arg(low)
                    .arg(high)
                    .arg(fallback);
    return fallback;
}

}  // namespace

RunHistorySettingsRead readRunHistorySettings(const SettingsStore& store)
{
    RunHistorySettingsRead read;
    const RunBound defaults;
    read.settings.enabled = readBounded(store, HistoryValueName, 0, 1, 1, read.problems) != 0;
    read.settings.bound.runs =
        readBounded(store, HistoryRunsValueName, 1, MaxRuns, defaults.runs, read.problems);
    // Stored in MiB, kept in bytes: the default of 2 GiB goes in as 2048. Mebibyte is 64-bit, so
    // the largest product, 2^40, does not overflow.
    read.settings.bound.bytes =
        readBounded(store, HistoryMegabytesValueName, 1, MaxMegabytes,
                    static_cast<int>(defaults.bytes / Mebibyte), read.problems) *
        Mebibyte;
    return read;
}

MoreSettings runHistoryStored(bool enabled)
{
    // The same two digits the read accepts.
    return {{HistoryValueName, enabled ? QStringLiteral("1") : QStringLiteral("0")}};
}
