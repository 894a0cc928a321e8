#pragma once

#include "testpaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

// A modem and clearinghouse on the far side of a pseudo-terminal pair (socat), played by
// scriptedmodem.py: the program opens Line() as its modem.
class TScriptedModem
{
public:
    // Why the line cannot be set up on this machine; empty when it can.
    static QString Missing()
    {
        for (const char *program : {"socat", "sz", "rz", "python3"})
            if (QStandardPaths::findExecutable(QLatin1String(program)).isEmpty())
                return QStringLiteral("%1 is not installed").arg(QLatin1String(program));
        return QString();
    }

    // answers: the modem's result for each dial ("BUSY", "CONNECT" ...); cutAfter: bytes of
    // an upload after which the line drops (0: never).
    TScriptedModem(const QStringList &answers, int cutAfter)
    {
        QDir().mkpath(Path(QStringLiteral("answers")));
        // The serial port's lock file is named after the device: one name per line.
        m_line = Path(QStringLiteral("modem%1").arg(QCoreApplication::applicationPid()));
        QStringList far{QStandardPaths::findExecutable(QStringLiteral("python3")),
                        TestSourcePath("claims/scriptedmodem.py"), m_dir.path()};
        for (QString answer : answers)
            far << answer.replace(u' ', u'_');
        if (cutAfter > 0)
            far << QStringLiteral("--cut") << QString::number(cutAfter);
        m_socat.setProgram(QStandardPaths::findExecutable(QStringLiteral("socat")));
        m_socat.setArguments({QStringLiteral("PTY,link=%1,raw,echo=0").arg(m_line),
                              QStringLiteral("EXEC:%1,pty,raw,echo=0").arg(far.join(u' '))});
        m_socat.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_socat.start();
    }
    ~TScriptedModem()
    {
        if (m_socat.state() != QProcess::NotRunning) {
            m_socat.terminate();
            if (!m_socat.waitForFinished(5000))
                m_socat.kill();
            m_socat.waitForFinished(5000);
        }
    }

    // The device the program dials through, once socat has made it.
    QString Line() const { return m_line; }
    bool Ready() const { return QFileInfo::exists(m_line); }

    void AddAnswer(const QString &name, const QByteArray &bytes)
    {
        QFile file(Path(QStringLiteral("answers/") + name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // What the far side saw: the dial commands, the login, each transfer, the hang-up.
    QStringList Events() const
    {
        return Read(QStringLiteral("events.txt")).split(u'\n', Qt::SkipEmptyParts);
    }
    QString Received(const QString &name) const { return Path(QStringLiteral("received/") + name); }
    bool Ended() { return m_socat.state() == QProcess::NotRunning; }

private:
    QString Path(const QString &name) const { return m_dir.filePath(name); }
    QString Read(const QString &name) const
    {
        QFile file(Path(name));
        return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()) : QString();
    }

    QTemporaryDir m_dir;
    QString m_line;
    QProcess m_socat;
};
