#include "PortDiscovery.h"

#include "PortUnit.h"

#include <QSerialPortInfo>

#include <algorithm>

QStringList SystemPortCandidates()
{
    QStringList names;
#ifdef Q_OS_WIN
    for (int n = 1; n <= 255; ++n)
        names << QStringLiteral("COM%1").arg(n);
#else
    const auto ports = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo& info : ports)
        names << info.portName();
#endif
    return names;
}

bool NaturalLess(const QString& a, const QString& b)
{
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i].isDigit() && b[j].isDigit()) {
            qsizetype ei = i;
            qsizetype ej = j;
            while (ei < a.size() && a[ei].isDigit())
                ++ei;
            while (ej < b.size() && b[ej].isDigit())
                ++ej;
            // Compare the runs by value without converting: skip leading zeros, then length,
            // then digit by digit.
            qsizetype si = i;
            qsizetype sj = j;
            while (si + 1 < ei && a[si] == u'0')
                ++si;
            while (sj + 1 < ej && b[sj] == u'0')
                ++sj;
            if (ei - si != ej - sj)
                return ei - si < ej - sj;
            for (; si < ei; ++si, ++sj) {
                if (a[si] != b[sj])
                    return a[si] < b[sj];
            }
            i = ei;
            j = ej;
            continue;
        }
        const QChar ca = a[i].toCaseFolded();
        const QChar cb = b[j].toCaseFolded();
        if (ca != cb)
            return ca < cb;
        ++i;
        ++j;
    }
    if ((a.size() - i) != (b.size() - j))
        return a.size() - i < b.size() - j;
    return a < b;  // equal but for case or zeros: any fixed order
}

QStringList ProbePorts(const QStringList& candidates, const PortOpener& canOpen)
{
    QStringList sorted = candidates;
    std::stable_sort(sorted.begin(), sorted.end(), NaturalLess);
    sorted.removeDuplicates();
    QStringList found;
    for (const QString& name : sorted) {
        if (canOpen ? canOpen(name) : ProbeOpen(name))
            found << name;
    }
    return found;
}
