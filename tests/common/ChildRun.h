// A test function run again in a child process of the test (for a platform or a scale of its
// own): its outcome checked from what the child printed, and the child's informational lines
// passed on into the parent's log.
#pragma once

#include <QProcess>
#include <QString>
#include <QTest>

// Checks that the child ended cleanly and passed function ("TestName::function()"); its QINFO
// lines are repeated here, so that what it measured shows in the parent's log.
inline void checkChildPassed(const QProcess& child, const QString& output, const char* function)
{
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
             qPrintable(output));
    QVERIFY2(output.contains(QStringLiteral("PASS   : ") + QString::fromLatin1(function)),
             qPrintable(output));
    for (const QString& line : output.split(u'\n')) {
        if (line.startsWith(QLatin1String("QINFO")))
            qInfo("%s", qPrintable(line.section(u')', 1).trimmed()));
    }
}
