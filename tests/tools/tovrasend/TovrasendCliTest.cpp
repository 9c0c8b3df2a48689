// The uploader on its own: tovrasend run as a process against pyftpdlib.
#include "tests/support/ToolRun.h"
#include "tests/support/ftp/FtpServerProcess.h"
#include "tests/support/ftp/VsftpdServer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>

namespace {

ToolRun runTovrasend(const QStringList& arguments)
{
    return runTool(QStringLiteral(TOVRASEND_PATH), arguments, 60000);
}

// As a shell user runs it: from a working directory of their own (empty:
// this one), with the environment given.
ToolRun
runTovrasendIn(const QString& directory, const QStringList& arguments,
               const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    if (!directory.isEmpty())
        process.setWorkingDirectory(directory);
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(TOVRASEND_PATH), arguments);
    process.closeWriteChannel();
    ToolRun run;
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished(5000);
        return run;
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

class TovrasendCli : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QDir(m_root.path()).mkpath(QStringLiteral("up")));
        ASSERT_TRUE(m_server.start(QStringLiteral("pyftpd_launcher.py"),
                                   {QStringLiteral("--root"), m_root.path(),
                                    QStringLiteral("--user"), QStringLiteral("cam:secret"),
                                    QStringLiteral("--user"), QStringLiteral("reader:pw:elr")}))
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

TEST_F(TovrasendCli, ExitStatusAndMessageFollowTheArgumentsAndTheResult)
{
    struct Case
    {
        const char* name;
        QStringList arguments;
        int exitCode;
        QString errHas{};     // standard error must hold it
        QStringList stored{}; // files the server must hold afterwards, under up/
        QString directory{};  // working directory; the test's own when empty
    };
    const QString file = m_files.filePath(QStringLiteral("point.txt"));
    const QString live = m_files.filePath(QStringLiteral("live.jpg"));
    const QString noSjis = m_files.filePath(QStringLiteral("cam\U0001F600.jpg"));
    writeFile(noSjis, "x");
    const QString port = QString::number(m_server.port());
    const QString hidden = QStringLiteral("ftp://hvftp:TopSecret1@127.0.0.1:");
    const QString tooLong(200, QLatin1Char('a'));
    const Case cases[] = {
        {"refused login", {url(QStringLiteral("cam:wrong")), file}, 3},
        {"not ftp", {QStringLiteral("mailto:x"), file}, 1},
        {"no files", {url(QStringLiteral("cam:secret"))}, 64},
        {"unknown option",
         {QStringLiteral("--bogus"), url(QStringLiteral("cam:secret")), file},
         64},
        {"refused store shows the server's reply",
         {url(QStringLiteral("reader:pw")), file},
         4,
         QStringLiteral("550 ")},
        {"same file twice is sent once",
         {url(QStringLiteral("cam:secret")), live, live},
         0,
         QStringLiteral("sent once"),
         {QStringLiteral("live.jpg")}},
        {"one file under two names is sent under the first",
         {url(QStringLiteral("cam:secret")), live + QStringLiteral("|a.jpg"),
          live + QStringLiteral("|b.jpg")},
         0,
         QStringLiteral("sent once"),
         {QStringLiteral("a.jpg")}},
        {"relative name is taken from the working directory",
         {url(QStringLiteral("cam:secret")), QStringLiteral("live.jpg")},
         0,
         {},
         {QStringLiteral("live.jpg")},
         m_files.path()},
        {"name without Shift-JIS form",
         {url(QStringLiteral("cam:secret")), noSjis},
         64,
         QStringLiteral("Shift-JIS")},
        {"name too long for the list",
         {url(QStringLiteral("cam:secret")), QStringLiteral("/") + QString(2100, 'd')},
         64,
         QStringLiteral("at most 2047")},
        {"--auth too long is refused, not dropped",
         {QStringLiteral("--auth"), QStringLiteral("cam:") + tooLong,
          QStringLiteral("ftp://127.0.0.1:%1/up").arg(port), file},
         64,
         QStringLiteral("--auth")},
        {"--proxy-ftp too long is refused, not dropped",
         {QStringLiteral("--proxy-ftp"), tooLong, url(QStringLiteral("cam:secret")), file},
         64,
         QStringLiteral("--proxy-ftp")},
        {"--timeout leaves a wrong port a URL error",
         {QStringLiteral("--timeout"), QStringLiteral("5"), hidden + port + QStringLiteral(":abc/"),
          file},
         1,
         QStringLiteral("URLエラー ftp://hvftp:******@")},
        {"--timeout leaves a time-out of 0 a URL error",
         {QStringLiteral("--timeout"), QStringLiteral("5"), hidden + port + QStringLiteral(":0/"),
          file},
         1,
         QStringLiteral("URLエラー ftp://hvftp:******@")},
        {"URL error hides the password in the log too",
         {QStringLiteral("-v"), hidden + QStringLiteral("abc/dir"), file},
         1,
         QStringLiteral("URLエラー ftp://hvftp:******@127.0.0.1:abc/dir")},
        {"mistyped scheme hides the password",
         {QStringLiteral("-v"), QStringLiteral("ftpx://hvftp:TopSecret1@127.0.0.1/dir"), file},
         1,
         QStringLiteral("URLエラー ftpx://hvftp:******@127.0.0.1/dir")},
    };
    for (const Case& c : cases) {
        QElapsedTimer clock;
        clock.start();
        const ToolRun run = c.directory.isEmpty() ? runTovrasend(c.arguments)
                                                  : runTovrasendIn(c.directory, c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.name << "\n" << run.err.toStdString();
        EXPECT_LT(clock.elapsed(), 20000) << c.name;
        EXPECT_TRUE(run.err.contains(c.errHas)) << c.name << "\n" << run.err.toStdString();
        EXPECT_FALSE(run.err.contains(QStringLiteral("secret"), Qt::CaseInsensitive))
            << c.name << "\n"
            << run.err.toStdString();
        for (const QString& name : c.stored) {
            EXPECT_EQ(readAll(m_root.filePath(QStringLiteral("up/") + name)), readAll(live))
                << c.name << " " << name.toStdString();
        }
    }
    EXPECT_FALSE(QFile::exists(m_root.filePath(QStringLiteral("up/b.jpg"))));
}

TEST_F(TovrasendCli, SignalCancelsLikeTheCancelButton)
{
    // The server takes the data connection and never reads it, so the upload
    // waits in the socket layer until the signal ends it.
    FtpServerProcess stalling;
    const QString transcript = m_files.filePath(QStringLiteral("transcript.txt"));
    ASSERT_TRUE(stalling.start(QStringLiteral("scripted_ftpd.py"),
                               {QStringLiteral("stall_data"), transcript}))
        << stalling.error().toStdString();
    const QString big = m_files.filePath(QStringLiteral("big.bin"));
    writeFile(big, QByteArray(16 * 1024 * 1024, 'b'));
    for (const int signal : {SIGINT, SIGTERM}) {
        QProcess process;
        process.start(QStringLiteral(TOVRASEND_PATH),
                      {QStringLiteral("-v"), QStringLiteral("--passive"),
                       QStringLiteral("ftp://u:p@127.0.0.1:%1:30/up").arg(stalling.port()), big});
        process.closeWriteChannel();
        process.setReadChannel(QProcess::StandardError);
        QByteArray err;
        QElapsedTimer clock;
        clock.start();
        while (!err.contains("STOR up/big.bin") && clock.elapsed() < 15000 &&
               process.waitForReadyRead(15000))
            err += process.readAllStandardError();
        ASSERT_TRUE(err.contains("STOR up/big.bin")) << signal << err.toStdString();

        clock.restart();
        ::kill(static_cast<pid_t>(process.processId()), signal);
        ASSERT_TRUE(process.waitForFinished(10000)) << signal;
        EXPECT_LT(clock.elapsed(), 5000) << signal;
        err += process.readAllStandardError();
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << signal;
        EXPECT_EQ(process.exitCode(), 2) << signal << err.toStdString();
        EXPECT_TRUE(QString::fromUtf8(err).contains(QStringLiteral("キャンセルされました")))
            << signal << err.toStdString();
    }
}

TEST_F(TovrasendCli, HelpPrintsTheUsage)
{
    const ToolRun run = runTovrasend({QStringLiteral("--help")});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE((run.out + run.err).contains("SYNOPSIS"));
    EXPECT_TRUE((run.out + run.err).contains("EXIT STATUS"));
    EXPECT_TRUE((run.out + run.err).contains("--ftp-create-dirs"));
    EXPECT_TRUE((run.out + run.err).contains("the locale's character set"));
}

// curl's name for it: a directory of the URL that is missing is made, each
// level, before the file is stored again.
TEST_F(TovrasendCli, FtpCreateDirs)
{
    const QString live = m_files.filePath(QStringLiteral("live.jpg"));
    const QString deeper =
        QStringLiteral("ftp://cam:secret@127.0.0.1:%1/up/new/deeper/").arg(m_server.port());
    struct Case
    {
        const char* name;
        QStringList options;
        int exitCode;
        QString message;
        QString absent{}; // standard error must not hold it
    };
    const Case cases[] = {
        {"missingDirectoryFails",
         {QStringLiteral("-v")},
         4,
         QStringLiteral("550 No such file or directory."),
         QStringLiteral("MKD")},
        {"missingDirectoryIsMade",
         {QStringLiteral("--ftp-create-dirs"), QStringLiteral("-v")},
         0,
         QStringLiteral("Made the remote folder up/new/deeper.")},
        {"madeAlready",
         {QStringLiteral("--ftp-create-dirs"), QStringLiteral("-v")},
         0,
         QStringLiteral("完了"),
         QStringLiteral("MKD")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ToolRun run = runTovrasend(c.options + QStringList{deeper, live});
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(c.message)) << run.err.toStdString();
        if (!c.absent.isEmpty()) {
            EXPECT_FALSE(run.err.contains(c.absent)) << run.err.toStdString();
        }
    }
    EXPECT_EQ(readAll(m_root.filePath(QStringLiteral("up/new/deeper/live.jpg"))), readAll(live));
}

// A name typed in a UTF-8 locale reaches a UTF-8 server (pyftpdlib is one)
// as typed; in the C locale, or with --charset, the control's own choice holds.
TEST_F(TovrasendCli, FileNamesFollowTheLocale)
{
    const QString name = QStringLiteral("駅前.jpg");
    const QString file = m_files.filePath(name);
    writeFile(file, "station");
    struct Case
    {
        const char* name;
        QString locale;
        QStringList options;
        bool storedAsTyped;
    };
    const Case cases[] = {
        {"utf8Locale", QStringLiteral("C.UTF-8"), {}, true},
        {"cLocale", QStringLiteral("C"), {}, false},
        {"charsetOverTheLocale",
         QStringLiteral("C.UTF-8"),
         {QStringLiteral("--charset"), QStringLiteral("sjis")},
         false},
        {"emptyCharsetOverTheLocale",
         QStringLiteral("C.UTF-8"),
         {QStringLiteral("--charset=")},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir up(m_root.filePath(QStringLiteral("up")));
        for (const QString& stored : up.entryList(QDir::Files))
            ASSERT_TRUE(up.remove(stored));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("LC_ALL"), c.locale);
        const ToolRun run = runTovrasendIn(
            QString(), c.options + QStringList{url(QStringLiteral("cam:secret")), file},
            environment);
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        const QStringList stored = up.entryList(QDir::Files);
        ASSERT_EQ(stored.size(), 1) << stored.join(' ').toStdString();
        EXPECT_EQ(stored.first() == name, c.storedAsTyped) << stored.first().toStdString();
        EXPECT_EQ(readAll(up.filePath(stored.first())), "station");
    }
}

// The TLS options as curl names them, against vsftpd requiring TLS.
TEST_F(TovrasendCli, TlsOptions)
{
    VsftpdServer vsftpd;
    ASSERT_TRUE(vsftpd.start()) << vsftpd.error().toStdString();
    const QString live = m_files.filePath(QStringLiteral("live.jpg"));
    const QString url = QStringLiteral("ftp://localhost:%1/up").arg(vsftpd.port());
    struct Case
    {
        const char* name;
        QStringList options;
        int exitCode;
        QString message;
    };
    const Case cases[] = {
        {"trustedCertificate",
         {QStringLiteral("--ssl-reqd"), QStringLiteral("--cacert"), vsftpd.certificate()},
         0,
         QStringLiteral("完了")},
        {"unknownCertificate", {QStringLiteral("--ssl-reqd")}, 3, QStringLiteral("not trusted")},
        {"insecure",
         {QStringLiteral("--ssl-reqd"), QStringLiteral("-k"), QStringLiteral("--passive"),
          QStringLiteral("--temp-name")},
         0,
         QStringLiteral("完了")},
        {"clearText", {}, 3, QStringLiteral("530")},
        {"missingCaFile",
         {QStringLiteral("--ssl-reqd"), QStringLiteral("--cacert=/nonexistent/ca.pem")},
         64,
         QStringLiteral("--cacert: cannot read /nonexistent/ca.pem")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ToolRun run = runTovrasend(c.options + QStringList{url, live});
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(c.message)) << run.err.toStdString();
    }
    EXPECT_EQ(readAll(vsftpd.root() + QStringLiteral("/up/live.jpg")), QByteArray(50000, '\xd8'));
    const QByteArray serverLog = vsftpd.protocolLog();
    EXPECT_TRUE(serverLog.contains("\"STOR up/.live.jpg.part\"")) << serverLog.constData();
    EXPECT_TRUE(serverLog.contains("\"RNTO up/live.jpg\"")) << serverLog.constData();
}

ToolRun runTovrasendWith(const QProcessEnvironment& environment, const QStringList& arguments)
{
    return runTovrasendIn(QString(), arguments, environment);
}

TEST_F(TovrasendCli, PasswordsFromNetrcAndEnvironment)
{
    QTemporaryDir home;
    const QString netrc = home.filePath(QStringLiteral("logins"));
    writeFile(netrc, "machine other.example login x password y\n"
                     "machine 127.0.0.1\n  login cam\n  password secret\n"
                     "default login reader password pw\n");
    writeFile(home.filePath(QStringLiteral(".netrc")),
              "machine 127.0.0.1 login cam password secret\n");
    const QString live = m_files.filePath(QStringLiteral("live.jpg"));
    const QString bare = QStringLiteral("ftp://127.0.0.1:%1/up").arg(m_server.port());
    struct Case
    {
        const char* name;
        QStringList arguments;
        QString password; // TOVRA_PASSWORD, unset when empty
        int exitCode;
        QString message;
    };
    const Case cases[] = {
        {"netrcFile", {QStringLiteral("--netrc-file"), netrc, bare}, {}, 0, QStringLiteral("完了")},
        {"netrcInHome",
         {QStringLiteral("--netrc"), url(QStringLiteral("cam"))},
         {},
         0,
         QStringLiteral("完了")},
        {"environment",
         {url(QStringLiteral("cam"))},
         QStringLiteral("secret"),
         0,
         QStringLiteral("完了")},
        {"environmentWrong",
         {url(QStringLiteral("cam"))},
         QStringLiteral("nope"),
         3,
         QStringLiteral("530")},
        {"passwordInUrlWarns",
         {url(QStringLiteral("cam:secret"))},
         {},
         0,
         QStringLiteral("can be read by every user")},
        {"missingNetrcFile",
         {QStringLiteral("--netrc-file"), home.filePath(QStringLiteral("none")), bare},
         {},
         64,
         QStringLiteral("--netrc-file: cannot read")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), home.path());
        environment.remove(QStringLiteral("TOVRA_PASSWORD"));
        if (!c.password.isEmpty())
            environment.insert(QStringLiteral("TOVRA_PASSWORD"), c.password);
        const ToolRun run = runTovrasendWith(environment, c.arguments + QStringList{live});
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(c.message)) << run.err.toStdString();
        EXPECT_FALSE(run.err.contains(QStringLiteral("secret"))) << run.err.toStdString();
    }
}

// Other users see a process's command line: a password from the
// environment is not in it while the upload runs.
TEST_F(TovrasendCli, PasswordFromTheEnvironmentIsNotInTheCommandLine)
{
    QTemporaryDir root;
    FtpServerProcess slow;
    ASSERT_TRUE(slow.start(QStringLiteral("pyftpd_launcher.py"),
                           {QStringLiteral("--root"), root.path(), QStringLiteral("--user"),
                            QStringLiteral("cam:secret"), QStringLiteral("--greet-delay"),
                            QStringLiteral("1.5")}))
        << slow.error().toStdString();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TOVRA_PASSWORD"), QStringLiteral("secret"));
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(TOVRASEND_PATH),
                  {QStringLiteral("ftp://cam@127.0.0.1:%1/").arg(slow.port()),
                   m_files.filePath(QStringLiteral("point.txt"))});
    ASSERT_TRUE(process.waitForStarted(10000));
    QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(process.processId()));
    ASSERT_TRUE(cmdline.open(QIODevice::ReadOnly));
    const QByteArray seen = cmdline.readAll();
    EXPECT_TRUE(seen.contains("ftp://cam@127.0.0.1")) << seen.constData();
    EXPECT_FALSE(seen.contains("secret"));
    ASSERT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().constData();
    EXPECT_EQ(readAll(root.filePath(QStringLiteral("point.txt"))), "\"key=\",\"value\"\r\n");
}

} // namespace

// http:// as curl -F does it: the fields and credentials from the options,
// the reply's body on standard output.
TEST_F(TovrasendCli, HttpPostsTheListAndPrintsTheReply)
{
    qunsetenv("http_proxy");
    qunsetenv("HTTP_PROXY");
    QTemporaryDir received;
    FtpServerProcess receiver;
    ASSERT_TRUE(receiver.start(QStringLiteral("http/receiving_httpd.py"), {received.path()}))
        << receiver.error().toStdString();
    const QString live = m_files.filePath(QStringLiteral("live.jpg"));
    const QString point = m_files.filePath(QStringLiteral("point.txt"));
    const QString target = QStringLiteral("http://127.0.0.1:%1/up.cgi").arg(receiver.port());

    const ToolRun direct = runTovrasend({QStringLiteral("--para1"), QStringLiteral("one"),
                                         QStringLiteral("--para3=three"), QStringLiteral("--auth"),
                                         QStringLiteral("cam:pw"), target, live, point});
    EXPECT_EQ(direct.exitCode, 0) << direct.err.toStdString();
    EXPECT_EQ(direct.out, QStringLiteral("OK 2"));
    const QByteArray report = readAll(received.filePath(QStringLiteral("report.json")));
    EXPECT_TRUE(report.contains("\"problems\": []")) << report.toStdString();
    EXPECT_TRUE(report.contains("\"para1\": \"one\"")) << report.toStdString();
    EXPECT_TRUE(report.contains("\"para3\": \"three\"")) << report.toStdString();
    EXPECT_FALSE(report.contains("\"para2\""));
    EXPECT_TRUE(report.contains("\"Authorization\": \"Basic Y2FtOnB3\""));
    EXPECT_EQ(readAll(received.filePath(QStringLiteral("xfile001"))), readAll(live));

    // The receiver stands in for the proxy: it is asked for the whole URL.
    const ToolRun proxied = runTovrasend(
        {QStringLiteral("--proxy"), QStringLiteral("127.0.0.1:%1").arg(receiver.port()),
         QStringLiteral("--proxy-auth"), QStringLiteral("pu:pp"), QStringLiteral("--timeout"),
         QStringLiteral("30"), target, point});
    EXPECT_EQ(proxied.exitCode, 0) << proxied.err.toStdString();
    const QByteArray viaProxy = readAll(received.filePath(QStringLiteral("report.json")));
    EXPECT_TRUE(viaProxy.contains("\"path\": \"" + target.toLatin1() + "\""))
        << viaProxy.toStdString();
    EXPECT_TRUE(viaProxy.contains("\"Proxy-Authorization\": \"Basic cHU6cHA=\""));

    // Nothing listens on port 1 of a dotted host reached through the proxy.
    const ToolRun deadProxy =
        runTovrasend({QStringLiteral("--proxy"), QStringLiteral("127.0.0.1:1"), target, point});
    EXPECT_EQ(deadProxy.exitCode, 3) << deadProxy.err.toStdString();
    EXPECT_TRUE(deadProxy.out.isEmpty());
}
