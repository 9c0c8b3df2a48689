// The uploader on its own: tovrasend run as a process against pyftpdlib.
#include "FtpServerProcess.h"
#include "ToolRun.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

ToolRun runTovrasend(const QStringList& arguments)
{
    return runTool(QStringLiteral(TOVRASEND_PATH), arguments, 60000);
}

class TovrasendCli : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QDir(m_root.path()).mkpath(QStringLiteral("up")));
        ASSERT_TRUE(m_server.start(QStringLiteral("pyftpd_launcher.py"),
                                   {QStringLiteral("--root"), m_root.path(),
                                    QStringLiteral("--user"), QStringLiteral("cam:secret")}))
            << m_server.error().toStdString();
        writeFile(m_files.filePath(QStringLiteral("live.jpg")), QByteArray(50000, '\xd8'));
        writeFile(m_files.filePath(QStringLiteral("point.txt")), "\"key=\",\"value\"\r\n");
    }

    static void writeFile(const QString& path, const QByteArray& bytes)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    static QByteArray readAll(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    QString url(const QString& login) const
    {
        return QStringLiteral("ftp://%1@127.0.0.1:%2/up").arg(login).arg(m_server.port());
    }

    QTemporaryDir m_root;
    QTemporaryDir m_files;
    FtpServerProcess m_server;
};

TEST_F(TovrasendCli, UploadsEveryFileAndExitsZero)
{
    const ToolRun run = runTovrasend({QStringLiteral("--passive"), QStringLiteral("-v"),
                                      url(QStringLiteral("cam:secret")),
                                      m_files.filePath(QStringLiteral("live.jpg")),
                                      m_files.filePath(QStringLiteral("point.txt"))});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    for (const char* name : {"live.jpg", "point.txt"}) {
        EXPECT_EQ(readAll(m_root.filePath(QStringLiteral("up/") + QLatin1String(name))),
                  readAll(m_files.filePath(QLatin1String(name))))
            << name;
    }
    EXPECT_TRUE(run.err.contains("PASS ******"));
    EXPECT_FALSE(run.err.contains("secret"));
}

TEST_F(TovrasendCli, ExitStatusFollowsTheResult)
{
    struct Case
    {
        const char* name;
        QStringList arguments;
        int exitCode;
    };
    const QString file = m_files.filePath(QStringLiteral("point.txt"));
    const Case cases[] = {
        {"refused login", {url(QStringLiteral("cam:wrong")), file}, 3},
        {"not ftp", {QStringLiteral("mailto:x"), file}, 1},
        {"no files", {url(QStringLiteral("cam:secret"))}, 64},
        {"unknown option",
         {QStringLiteral("--bogus"), url(QStringLiteral("cam:secret")), file},
         64},
    };
    for (const Case& c : cases)
        EXPECT_EQ(runTovrasend(c.arguments).exitCode, c.exitCode) << c.name;
}

TEST_F(TovrasendCli, HelpPrintsTheUsage)
{
    const ToolRun run = runTovrasend({QStringLiteral("--help")});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE((run.out + run.err).contains("SYNOPSIS"));
    EXPECT_TRUE((run.out + run.err).contains("EXIT STATUS"));
}

} // namespace
