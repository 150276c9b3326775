// The program run as a child, offscreen, with per-user folders of its own, as the tests that
// end it by signals or watch its standard error need it.
#pragma once

#include "tests/common/ProgramRun.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <sys/types.h>

#include <csignal>

// The program as a child, offscreen, with a per-user configuration folder of its own.
class Program {
public:
    // dataHome, when given, is its per-user data folder (where its runs go).
    explicit Program(const QString& configHome, const QString& dataHome = {})
    {
        QProcessEnvironment environment = withoutDisplay();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
        if (!dataHome.isEmpty())
            environment.insert(QStringLiteral("XDG_DATA_HOME"), dataHome);
        m_process.setProcessEnvironment(environment);
    }
    ~Program()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    void start(const QStringList& arguments)
    {
        m_process.start(QStringLiteral(PROGRAM_PATH),
                        QStringList{QStringLiteral("--no-scan")} << arguments);
    }

    // What the program wrote on standard error so far.
    QString errors()
    {
        m_errors += QString::fromLocal8Bit(m_process.readAllStandardError());
        return m_errors;
    }

    // Whether the program has its SIGTERM handler in place: a SIGTERM before it would end the
    // program by the signal's default, which proves nothing.
    bool catchesTermination(int signal = SIGTERM) const
    {
        QFile status(QStringLiteral("/proc/%1/status").arg(m_process.processId()));
        if (!status.open(QIODevice::ReadOnly))
            return false;
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("SigCgt:"))
                return line.mid(7).trimmed().toULongLong(nullptr, 16) & (1ULL << (signal - 1));
        }
        return false;
    }

    // Sends the signal (SIGTERM); true when the program then ended of itself (exit status 0,
    // not the forced end of a program that did not get to it) within the bound.
    bool endsOnTermination(int withinMs = 10000, int signal = SIGTERM)
    {
        ::kill(static_cast<pid_t>(m_process.processId()), signal);
        if (!m_process.waitForFinished(withinMs))
            return false;
        return m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0;
    }

    QProcess& process() { return m_process; }

private:
    QProcess m_process;
    QString m_errors;
};
