// The port list's order on arbitrary names: a strict weak order (std::sort and std::stable_sort
// rely on it), so here on any three names: irreflexive, asymmetric, transitive, and names
// neither before the other are interchangeable.
#include "fuzz/FuzzInput.h"
#include "serial/PortDiscovery.h"

#include <QStringList>

#include <algorithm>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzInput input(data, size);
    const QString a = input.text();
    const QString b = input.text();
    const QString c = input.text();
    const auto shown = [&] {
        return (QStringLiteral("a=\"%1\" b=\"%2\" c=\"%3\"").arg(a, b, c)).toUtf8();
    };
    const auto less = [](const QString& x, const QString& y) { return naturalLess(x, y); };

    for (const QString* x : {&a, &b, &c}) {
        FUZZ_CHECK(!less(*x, *x), "%s", shown().constData());
        for (const QString* y : {&a, &b, &c}) {
            FUZZ_CHECK(!(less(*x, *y) && less(*y, *x)), "%s", shown().constData());
            for (const QString* z : {&a, &b, &c}) {
                if (less(*x, *y) && less(*y, *z))
                    FUZZ_CHECK(less(*x, *z), "%s", shown().constData());
                const auto same = [&](const QString& p, const QString& q) {
                    return !less(p, q) && !less(q, p);
                };
                if (same(*x, *y) && same(*y, *z))
                    FUZZ_CHECK(same(*x, *z), "%s", shown().constData());
            }
        }
    }
    // Different names never tie: the list's order does not depend on the order found.
    if (a != b)
        FUZZ_CHECK(less(a, b) != less(b, a), "%s", shown().constData());

    // The rest of the input as a list: probing sorts it, each name once.
    QStringList names;
    while (!input.empty())
        names << input.text();
    const QStringList found = probePorts(names, [](const QString&) { return true; });
    FUZZ_CHECK(std::is_sorted(found.begin(), found.end(), less), "list not sorted");
    QStringList unique = names;
    unique.removeDuplicates();
    FUZZ_CHECK(found.size() == unique.size(), "repeats kept or names lost");
    for (const QString& name : unique)
        FUZZ_CHECK(found.contains(name), "a name lost");
    return 0;
}
