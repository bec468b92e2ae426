#pragma once

// A throwaway PostgreSQL 15 cluster for tests that stop the server, kill its
// sessions or change its authentication: never the shared cluster of
// scripts/pg, which other tests use at the same time. It lives in a
// temporary folder, listens on a Unix socket only and runs as the postgres
// user when the test runs as root (initdb and the server refuse root).

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <unistd.h>

namespace korva::test {

class ScratchCluster
{
public:
    static constexpr const char *kBin = "/usr/lib/postgresql/15/bin";
    // Login role and database of the loaded schema, as scripts/pg has them.
    static constexpr const char *kDatabase = "korva";
    static constexpr const char *kUser = "KORVA_APP";

    static bool serverInstalled()
    {
        return QFileInfo::exists(QString::fromLatin1(kBin) + QStringLiteral("/initdb"));
    }

    ~ScratchCluster() { stop(); }

    // initdb (every local login trusted) and start.
    bool init(QString *error)
    {
        if (!m_dir.isValid())
            return fail(error, QStringLiteral("no temporary folder"));
        m_data = m_dir.path() + QStringLiteral("/data");
        m_socket = m_dir.path() + QStringLiteral("/run");
        QDir().mkpath(m_socket);
        if (geteuid() == 0) {
            if (QProcess::execute(
                    QStringLiteral("chown"),
                    { QStringLiteral("-R"), QStringLiteral("postgres:postgres"), m_dir.path() })
                != 0)
                return fail(error, QStringLiteral("chown failed"));
            QFile::setPermissions(m_dir.path(),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                      | QFile::ExeGroup | QFile::ExeOther | QFile::ReadOther);
        }
        QString out;
        if (!runAsServerUser(QStringLiteral("initdb"),
                             { QStringLiteral("-D"), m_data, QStringLiteral("-U"),
                               QStringLiteral("postgres"), QStringLiteral("--auth=trust"),
                               QStringLiteral("-E"), QStringLiteral("UTF8"),
                               QStringLiteral("--locale=C.UTF-8") },
                             &out))
            return fail(error, out);
        m_port = QString::number(46000 + getpid() % 10000);
        return start(error);
    }

    bool start(QString *error = nullptr)
    {
        if (m_running)
            return true;
        const QString options = QStringLiteral("-c listen_addresses='' -c port=%1 "
                                               "-c unix_socket_directories='%2' -c fsync=off "
                                               "-c synchronous_commit=off")
                                    .arg(m_port, m_socket);
        QString out;
        if (!runAsServerUser(QStringLiteral("pg_ctl"),
                             { QStringLiteral("-D"), m_data, QStringLiteral("-o"), options,
                               QStringLiteral("-l"), logFile(), QStringLiteral("-w"),
                               QStringLiteral("start") },
                             &out))
            return fail(error, out);
        m_running = true;
        return true;
    }

    // Fast shutdown: open sessions are ended, as when an administrator stops
    // the server.
    void stop()
    {
        if (!m_running)
            return;
        m_running = false;
        runAsServerUser(QStringLiteral("pg_ctl"),
                        { QStringLiteral("-D"), m_data, QStringLiteral("-m"),
                          QStringLiteral("fast"), QStringLiteral("-w"), QStringLiteral("stop") });
    }

    bool isRunning() const { return m_running; }

    // Replaces pg_hba.conf and reloads it. Keep "local all postgres trust"
    // for the set-up and checks made through psql().
    bool setHba(const QStringList &lines, QString *error)
    {
        QFile f(m_data + QStringLiteral("/pg_hba.conf"));
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return fail(error, QStringLiteral("cannot write pg_hba.conf"));
        f.write(lines.join(QLatin1Char('\n')).toUtf8() + '\n');
        f.close();
        QString out;
        if (!psql(QStringLiteral("select pg_reload_conf()"), &out, QStringLiteral("postgres")))
            return fail(error, out);
        return true;
    }

    // Creates the login role and database of scripts/pg and loads
    // db/postgres/*.sql into it.
    bool loadSchema(QString *error)
    {
        QString out;
        const QString user = QString::fromLatin1(kUser);
        const QString admin = QStringLiteral("postgres");
        if (!psql(QStringLiteral("create role \"%1\" login").arg(user), &out, admin)
            || !psql(QStringLiteral("create database %1 owner \"%2\" encoding 'UTF8' "
                                    "template template0")
                         .arg(QString::fromLatin1(kDatabase), user),
                     &out, admin))
            return fail(error, out);
        const QDir sql(qEnvironmentVariable("KORVA_SOURCE_DIR") + QStringLiteral("/db/postgres"));
        const QStringList files
            = sql.entryList({ QStringLiteral("*.sql") }, QDir::Files, QDir::Name);
        if (files.isEmpty())
            return fail(error, QStringLiteral("no schema files under ") + sql.path());
        for (const QString &f : files) {
            if (!psqlFile(sql.filePath(f), &out))
                return fail(error, f + QStringLiteral(": ") + out);
        }
        return true;
    }

    // Parameters of the database layer for a connection to the loaded schema.
    QStringList params(const QString &user = QString::fromLatin1(kUser)) const
    {
        return { QStringLiteral("HOST=") + m_socket, QStringLiteral("PORT=") + m_port,
                 QStringLiteral("DATABASE NAME=") + QString::fromLatin1(kDatabase),
                 QStringLiteral("USER NAME=") + user };
    }
    QString socketDir() const { return m_socket; }
    QString port() const { return m_port; }
    QString logFile() const { return m_dir.path() + QStringLiteral("/server.log"); }

    // Runs SQL as the superuser (set-up, checks, ending sessions); the
    // result rows as psql prints them unaligned.
    bool psql(const QString &sql, QString *output = nullptr,
              const QString &database = QString::fromLatin1(kDatabase)) const
    {
        return runPsql({ QStringLiteral("-c"), sql }, output, database);
    }
    bool psqlFile(const QString &file, QString *output = nullptr) const
    {
        return runPsql(
            { QStringLiteral("-U"), QString::fromLatin1(kUser), QStringLiteral("-f"), file },
            output, QString::fromLatin1(kDatabase));
    }

    // psql as the superuser, started without waiting (a session that holds
    // a lock, for instance). The caller owns the process.
    QProcess *startPsql(const QString &sql) const
    {
        auto *p = new QProcess;
        p->setProcessChannelMode(QProcess::MergedChannels);
        p->start(QStringLiteral("psql"),
                 baseArgs(QString::fromLatin1(kDatabase))
                     + QStringList { QStringLiteral("-c"), sql });
        return p;
    }

private:
    QStringList baseArgs(const QString &database) const
    {
        // -U postgres first: a later -U (psqlFile) wins.
        return { QStringLiteral("-X"),
                 QStringLiteral("-q"),
                 QStringLiteral("-tA"),
                 QStringLiteral("-v"),
                 QStringLiteral("ON_ERROR_STOP=1"),
                 QStringLiteral("-h"),
                 m_socket,
                 QStringLiteral("-p"),
                 m_port,
                 QStringLiteral("-U"),
                 QStringLiteral("postgres"),
                 QStringLiteral("-d"),
                 database };
    }

    bool runPsql(const QStringList &args, QString *output, const QString &database) const
    {
        QProcess p;
        p.start(QStringLiteral("psql"), baseArgs(database) + args);
        const bool ok = p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit
            && p.exitCode() == 0;
        if (output)
            *output = QString::fromUtf8(ok ? p.readAllStandardOutput() : p.readAllStandardError())
                          .trimmed();
        return ok;
    }

    static bool runAsServerUser(const QString &program, const QStringList &args,
                                QString *output = nullptr)
    {
        const QString path = QString::fromLatin1(kBin) + QLatin1Char('/') + program;
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        if (geteuid() == 0)
            p.start(QStringLiteral("runuser"),
                    QStringList { QStringLiteral("-u"), QStringLiteral("postgres"),
                                  QStringLiteral("--"), path }
                        + args);
        else
            p.start(path, args);
        const bool ok = p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit
            && p.exitCode() == 0;
        if (output)
            *output = QString::fromLocal8Bit(p.readAll());
        return ok;
    }

    static bool fail(QString *error, const QString &why)
    {
        if (error)
            *error = why;
        return false;
    }

    QTemporaryDir m_dir;
    QString m_data, m_socket, m_port;
    bool m_running = false;
};

} // namespace korva::test
