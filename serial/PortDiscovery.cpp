#include "serial/PortDiscovery.h"

#include "serial/DevicePath.h"

#ifndef Q_OS_WIN
#include <QSerialPortInfo>
#endif

#include <algorithm>

QStringList systemPortCandidates()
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

namespace {

// A name is read as a sequence of tokens: a run of decimal digits (of any script) or a single
// other character, folded to one letter case. Runs of digits sort by value, at the place the
// digit '0' has among the characters, so "ttyS2" < "ttyS10" and "a/b" < "a1" < "aa".
struct Token {
    bool digits = false;
    QChar folded;     // the character, when not a run of digits
    qsizetype begin;  // the run's significant digits: [begin, end) of the name
    qsizetype end;
};

Token nextToken(const QString& name, qsizetype& at)
{
    Token token{};
    if (!name[at].isDigit()) {
        token.folded = name[at].toCaseFolded();
        ++at;
        return token;
    }
    token.digits = true;
    const qsizetype start = at;
    while (at < name.size() && name[at].isDigit())
        ++at;
    token.begin = start;
    while (token.begin + 1 < at && name[token.begin].digitValue() == 0)
        ++token.begin;
    token.end = at;
    return token;
}

// -1, 0 or 1 as token a sorts before, with or after token b.
int compareTokens(const QString& a, const Token& ta, const QString& b, const Token& tb)
{
    const char16_t digitPlace = u'0';
    if (!ta.digits && !tb.digits)
        return ta.folded == tb.folded ? 0 : (ta.folded < tb.folded ? -1 : 1);
    if (ta.digits != tb.digits) {
        // A folded character is never the digit '0' itself, so the two never tie.
        const char16_t other = ta.digits ? tb.folded.unicode() : ta.folded.unicode();
        const bool digitsFirst = digitPlace < other;
        return (ta.digits == digitsFirst) ? -1 : 1;
    }
    const qsizetype la = ta.end - ta.begin;
    const qsizetype lb = tb.end - tb.begin;
    if (la != lb)
        return la < lb ? -1 : 1;
    for (qsizetype k = 0; k < la; ++k) {
        const int da = a[ta.begin + k].digitValue();
        const int db = b[tb.begin + k].digitValue();
        if (da != db)
            return da < db ? -1 : 1;
    }
    return 0;
}

}  // namespace

bool naturalLess(const QString& a, const QString& b)
{
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        const Token ta = nextToken(a, i);
        const Token tb = nextToken(b, j);
        if (const int order = compareTokens(a, ta, b, tb); order != 0)
            return order < 0;
    }
    if ((i < a.size()) != (j < b.size()))
        return j < b.size();  // a prefix first
    // The same tokens, told apart by case, leading zeros or digits of another script: the
    // names' own order decides, so the order stays strict and total.
    return a < b;
}

QStringList probePorts(const QStringList& candidates, const PortOpener& canOpen)
{
    QStringList sorted = candidates;
    std::stable_sort(sorted.begin(), sorted.end(), naturalLess);
    sorted.removeDuplicates();
    QStringList found;
    for (const QString& name : sorted) {
        if (canOpen ? canOpen(name) : probeOpen(name))
            found << name;
    }
    return found;
}
