// The extension rule on arbitrary names: the result is the name with at most its own
// extension cut off, followed by the export's; the folder part never changes; applying the rule
// again changes nothing.
#include "fuzz/FuzzInput.h"
#include "storage/FileName.h"

#include <algorithm>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzInput input(data, size);
    const QString name = input.text();
    const QString ext =
        input.byte() % 2 == 0 ? QStringLiteral(".txt") : QStringLiteral(".vantorell");
    const QString forced = forceExtension(name, ext);
    const auto shown = [&] {
        return (QStringLiteral("\"%1\" -> \"%2\"").arg(name, forced)).toUtf8();
    };

    FUZZ_CHECK(forced.endsWith(ext), "%s", shown().constData());
    const QString stem = forced.left(forced.size() - ext.size());
    FUZZ_CHECK(name.left(stem.size()) == stem, "%s", shown().constData());
    // What was cut is exactly an extension: a "." and no separator after it.
    const QString cut = name.mid(stem.size());
    if (!cut.isEmpty()) {
        FUZZ_CHECK(cut.startsWith(u'.') && cut.lastIndexOf(u'.') == 0, "%s", shown().constData());
        for (const QChar separator : {u'\\', u':', u'/'})
            FUZZ_CHECK(!cut.contains(separator), "%s", shown().constData());
    } else {
        // Nothing cut: the name had no extension after its last separator.
        const qsizetype separator =
            std::max({name.lastIndexOf(u'\\'), name.lastIndexOf(u':'), name.lastIndexOf(u'/')});
        FUZZ_CHECK(name.lastIndexOf(u'.') <= separator, "%s", shown().constData());
    }
    FUZZ_CHECK(forceExtension(forced, ext) == forced, "%s", shown().constData());
    return 0;
}
