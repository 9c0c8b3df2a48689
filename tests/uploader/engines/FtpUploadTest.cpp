// Uploads through the control against a real pyftpdlib server and against
// the scripted server for the replies a real server will not give.
#include "tests/support/MessageBoxRecorder.h"
#include "tests/support/TestFiles.h"
#include "tests/support/ftp/FtpServerProcess.h"
#include "tests/uploader/engines/ListOfOne.h"
#include "uploader/control/Tovrasend.h"
#include "uploader/control/TovrasendPanel.h"
#include "uploader/engines/FtpEngine.h"
#include "uploader/net/PollPump.h"
#include "uploader/net/SocketChannel.h"
#include "uploader/support/TovraMessageBox.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProgressBar>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Fixture shared by the FTP tests. Each test gets a fresh temporary directory holding root (the
// tree the server serves, with a/b already made) and local (the files to upload), plus one server
// process, one control and the control's log lines.
class FtpUploadTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(QDir(m_dir.path()).mkpath(QStringLiteral("root/a/b")));
        ASSERT_TRUE(QDir(m_dir.path()).mkpath(QStringLiteral("local")));
        // Every log line the control emits is kept in m_log, so logCount and logHas can check what
        // was sent. Tests that need per-run counts clear m_log between runs.
        QObject::connect(&m_control, &Tovrasend::OnLog,
                         [this](const QString& line) { m_log << line; });
    }

    // The directory handed to the server as its root. Reading root() + "/name" shows exactly what
    // the server stored.
    QString root() const { return m_dir.filePath(QStringLiteral("root")); }

    QString makeFile(const QString& name, const QByteArray& bytes)
    {
        const QString path = m_dir.filePath(QStringLiteral("local/") + name);
        EXPECT_TRUE(writeFile(path, bytes)) << path.toStdString();
        return path;
    }

    // Starts pyftpd_launcher.py serving root() with three logins: user with password secret,
    // reader with password pw and the letters elr, and anonymous with elradfmw.
    // RefusedLoginAndRefusedStore expects reader's STOR to be refused. An ASSERT here stops only
    // this helper, so callers continue after a failed start.
    void startPyftpd(const QStringList& extra = {})
    {
        ASSERT_TRUE(
            m_server.start(QStringLiteral("pyftpd_launcher.py"),
                           QStringList{QStringLiteral("--root"), root(), QStringLiteral("--user"),
                                       QStringLiteral("user:secret"), QStringLiteral("--user"),
                                       QStringLiteral("reader:pw:elr"),
                                       QStringLiteral("--anonymous"), QStringLiteral("elradfmw")} +
                               extra))
            << m_server.error().toStdString();
    }

    QString server(const QString& login = {}, const QString& directory = {}) const
    {
        return QStringLiteral("ftp://") + login + QStringLiteral("127.0.0.1:") +
               QString::number(m_server.port()) + QLatin1Char('/') + directory;
    }

    // Counts the entries that end with two spaces and then line, so "USER user" matches only a
    // command line that is exactly that text. A command embedded elsewhere in a longer line does
    // not match.
    int logCount(const QString& line) const
    {
        int count = 0;
        for (const QString& entry : m_log)
            count += entry.endsWith(QStringLiteral("  ") + line) ? 1 : 0;
        return count;
    }

    // Substring search over each entry. It is used for fragments that may appear anywhere, such as
    // "PORT " or a password.
    bool logHas(const QString& fragment) const
    {
        for (const QString& entry : m_log) {
            if (entry.contains(fragment))
                return true;
        }
        return false;
    }

    // Declared first, so it is built before the control and destroyed after it. Any message box
    // the control raises while the fixture exists is therefore captured by the recorder.
    MessageBoxRecorder m_boxes{TovraMessageBox::hook()};
    QTemporaryDir m_dir;
    FtpServerProcess m_server;
    Tovrasend m_control;
    QStringList m_log;
};

// The bool parameter selects the mode: true runs passive, false runs active. The naming lambda at
// the instantiation below shows this.
class FtpModeTest : public FtpUploadTest, public ::testing::WithParamInterface<bool>
{};

TEST_P(FtpModeTest, AnonymousUploadIsByteIdentical)
{
    startPyftpd();
    // 300 KiB plus 17 bytes, so the size is not a multiple of 1024.
    const QByteArray big = randomBytes(300 * 1024 + 17);
    makeFile(QStringLiteral("big.bin"), big);
    // CRLF endings and a double space. The byte-for-byte check below shows the upload does not
    // alter them.
    makeFile(QStringLiteral("point.txt"), "here\r\n2026/12/12  08:05:00\r\n");
    QSignalSpy complete(&m_control, &Tovrasend::OnComplete);
    QSignalSpy progress(&m_control, &Tovrasend::OnProgress);

    m_control.setPassive(GetParam() ? 1 : 0);
    m_control.setURL(server());
    // Given a directory, the control takes every file in it. That is why Count is 2 for big.bin
    // and point.txt.
    m_control.setFilePath(m_dir.filePath(QStringLiteral("local")));
    ASSERT_EQ(m_control.Count(), 2);
    m_control.Start();

    EXPECT_EQ(m_control.Result(), 0) << m_control.statusLine().toStdString();
    ASSERT_EQ(complete.count(), 1);
    EXPECT_TRUE(complete.at(0).at(0).toString().startsWith(QStringLiteral("完了 ")));
    EXPECT_EQ(readFile(root() + QStringLiteral("/big.bin")), big);
    EXPECT_EQ(readFile(root() + QStringLiteral("/point.txt")),
              QByteArray("here\r\n2026/12/12  08:05:00\r\n"));
    EXPECT_EQ(logCount(QStringLiteral("USER anonymous")), 1);
    EXPECT_EQ(logCount(QStringLiteral("PASS ******")), 1);
    EXPECT_EQ(logCount(QStringLiteral("QUIT")), 1);
    // Only active mode sends PORT. With the passive parameter the log must hold no "PORT " at all.
    EXPECT_EQ(logHas(QStringLiteral("PORT ")), !GetParam());
    EXPECT_GE(progress.count(), 2);
    EXPECT_EQ(m_control.panel()->progressBar()->value(), 62);
}

INSTANTIATE_TEST_SUITE_P(Modes, FtpModeTest, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "passive" : "active"; });

// Three ways of giving the same login. The first puts user:secret in the URL. The second passes it
// through setAuth with directory a/b. The third has a space before the colon, and the expected
// "USER user" shows that space is dropped. In every case the password must show only as ****** and
// never as secret.
TEST_F(FtpUploadTest, LoginFormsHideThePassword)
{
    startPyftpd();
    const QString file = makeFile(QStringLiteral("c.jpg"), randomBytes(5000));
    struct Case
    {
        QString login, auth, directory;
    };
    const Case cases[] = {{QStringLiteral("user:secret@"), {}, {}},
                          {{}, QStringLiteral("user:secret"), QStringLiteral("a/b")},
                          {QStringLiteral("user :secret@"), {}, QStringLiteral("a")}};
    m_control.setFilePath(file);
    for (const Case& c : cases) {
        // Cleared per case, so the counts of one and the STOR path belong to this upload alone.
        m_log.clear();
        // Set on every pass, so the empty auth of the first and third cases replaces the value
        // left by the second.
        m_control.setAuth(c.auth);
        m_control.setURL(server(c.login, c.directory));
        m_control.Start();
        EXPECT_EQ(m_control.Result(), 0)
            << c.login.toStdString() << m_control.statusLine().toStdString();
        EXPECT_EQ(logCount(QStringLiteral("USER user")), 1);
        EXPECT_EQ(logCount(QStringLiteral("PASS ******")), 1);
        EXPECT_FALSE(logHas(QStringLiteral("secret")));
        // The STOR argument is the directory joined to the file name. The second case expects
        // "STOR a/b/c.jpg" and the file under root/a/b.
        const QString stored = c.directory.isEmpty() ? QStringLiteral("c.jpg")
                                                     : c.directory + QStringLiteral("/c.jpg");
        EXPECT_EQ(logCount(QStringLiteral("STOR ") + stored), 1);
        EXPECT_EQ(readFile(root() + QLatin1Char('/') + stored), readFile(file));
    }
}

// AscExt "txt;HTM" matches a.TXT and b.htm regardless of case. The files go in name order. The
// expected list has no TYPE before the two text files and exactly one "TYPE I", sent just before
// the first binary file.
TEST_F(FtpUploadTest, AscExtSendsOneTypeIBeforeTheBinaryFile)
{
    startPyftpd();
    makeFile(QStringLiteral("a.TXT"), "text\n");
    makeFile(QStringLiteral("b.htm"), "<p>\n");
    makeFile(QStringLiteral("c.jpg"), randomBytes(2000));
    m_control.setAscExt(QStringLiteral("txt;HTM"));
    m_control.setURL(server());
    m_control.setFilePath(m_dir.filePath(QStringLiteral("local")));
    m_control.Start();

    ASSERT_EQ(m_control.Result(), 0);
    QStringList commands;
    for (const QString& line : m_log) {
        // The command text is taken from the 22nd character on, so this filter relies on every log
        // line having a 21-character prefix.
        const QString text = line.mid(21);
        if (text.startsWith(QStringLiteral("TYPE")) || text.startsWith(QStringLiteral("STOR")))
            commands << text;
    }
    EXPECT_EQ(commands, (QStringList{QStringLiteral("STOR a.TXT"), QStringLiteral("STOR b.htm"),
                                     QStringLiteral("TYPE I"), QStringLiteral("STOR c.jpg")}));
}

// One control and file, two runs. A wrong password ends with -3 and "接続エラー 1", with the server's
// 530 reply as the progress line. Logging in as reader works, but the store is refused, giving -4
// and "送信エラー  0". Neither run emits OnComplete.
TEST_F(FtpUploadTest, RefusedLoginAndRefusedStore)
{
    startPyftpd();
    m_control.setFilePath(makeFile(QStringLiteral("c.jpg"), randomBytes(100)));
    QSignalSpy complete(&m_control, &Tovrasend::OnComplete);

    m_control.setURL(server(QStringLiteral("user:wrong@")));
    m_control.Start();
    EXPECT_EQ(m_control.Result(), -3);
    EXPECT_EQ(m_control.statusLine(), QStringLiteral("接続エラー 1"));
    EXPECT_TRUE(m_control.progressLine().startsWith(QStringLiteral("530")))
        << m_control.progressLine().toStdString();

    m_control.setURL(server(QStringLiteral("reader:pw@")));
    m_control.Start();
    EXPECT_EQ(m_control.Result(), -4);
    EXPECT_EQ(m_control.statusLine(), QStringLiteral("送信エラー  0"));
    EXPECT_EQ(complete.count(), 0);
}

TEST_F(FtpUploadTest, CancelWhileSendingEndsWithoutQuit)
{
    startPyftpd();
    // 64 MiB, so the transfer is still running when the first OnProgress arrives and cancels it.
    m_control.setFilePath(makeFile(QStringLiteral("big.bin"), QByteArray(64 * 1024 * 1024, 'x')));
    m_control.setURL(server());
    QSignalSpy complete(&m_control, &Tovrasend::OnComplete);
    QSignalSpy cancelled(&m_control, &Tovrasend::OnCancel);
    // Cancel is called from inside the progress signal, that is, from within Start.
    QObject::connect(&m_control, &Tovrasend::OnProgress, &m_control,
                     [this] { m_control.Cancel(); });
    m_control.Start();

    EXPECT_EQ(m_control.Result(), -2);
    EXPECT_EQ(m_control.statusLine(), QStringLiteral("キャンセルされました"));
    EXPECT_EQ(cancelled.count(), 1);
    EXPECT_EQ(complete.count(), 0);
    // A cancelled upload closes without sending QUIT. Afterwards isBusy is false, so the control
    // can be started again.
    EXPECT_EQ(logCount(QStringLiteral("QUIT")), 0);
    EXPECT_FALSE(m_control.isBusy());
}

// A visitor never sees half a picture: a cut store leaves the published file
// as it was, and the next run replaces the one stray temporary file.
TEST_F(FtpUploadTest, CutTransferLeavesThePublishedFileWhole)
{
    startPyftpd();
    const QByteArray old = randomBytes(20000);
    ASSERT_TRUE(writeFile(root() + QStringLiteral("/live.jpg"), old));
    const QByteArray fresh(64 * 1024 * 1024, 'n');
    m_control.setFilePath(makeFile(QStringLiteral("live.jpg"), fresh));
    m_control.setURL(server());
    // With publish-by-rename, the data is stored under a temporary name and renamed onto the
    // target afterwards. The scripted case publishByRename below shows STOR of .c.jpg.part
    // followed by RNFR and RNTO.
    m_control.core().setPublishByRename(true);
    const auto cancel = QObject::connect(&m_control, &Tovrasend::OnProgress, &m_control,
                                         [this] { m_control.Cancel(); });
    m_control.Start();
    ASSERT_EQ(m_control.Result(), -2);
    // The cancelled run never reached the rename, so the published live.jpg still holds the old
    // bytes.
    EXPECT_EQ(readFile(root() + QStringLiteral("/live.jpg")), old);

    // Without this disconnect the second run would cancel itself too.
    QObject::disconnect(cancel);
    m_control.Start();
    ASSERT_EQ(m_control.Result(), 0) << m_control.statusLine().toStdString();
    EXPECT_EQ(readFile(root() + QStringLiteral("/live.jpg")), fresh);
    // QDir::Hidden makes dot-named temporary files visible to this listing. Only live.jpg may
    // remain, so the temporary left by the cut run did not survive the second run.
    EXPECT_EQ(QDir(root()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("live.jpg")});
}

TEST_F(FtpUploadTest, ServerKilledDuringTransfer)
{
    startPyftpd();
    m_control.setFilePath(makeFile(QStringLiteral("big.bin"), QByteArray(64 * 1024 * 1024, 'y')));
    m_control.setURL(server(QStringLiteral("user:secret@"), QStringLiteral(":5"))
                         .replace(QStringLiteral("/:5"), QStringLiteral(":5/")));
    bool killed = false;
    // Kills the server once, at the first progress, while the 64 MiB transfer is under way.
    QObject::connect(&m_control, &Tovrasend::OnProgress, &m_control, [&] {
        if (!killed) {
            killed = true;
            m_server.kill();
        }
    });
    QElapsedTimer clock;
    clock.start();
    m_control.Start();
    EXPECT_TRUE(killed);
    EXPECT_EQ(m_control.Result(), -4);
    EXPECT_TRUE(m_control.statusLine().startsWith(QStringLiteral("送信エラー")));
    // The dead peer must end the upload with a send error well within 30 seconds, not hang.
    EXPECT_LT(clock.elapsed(), 30000);
}

// ---- the scripted server

// The list refuses such names already; the engine refuses them again for
// any other caller that hands it one.
TEST_F(FtpUploadTest, LineBreakInFileNameIsNeverSent)
{
    // The scripted server writes every command line it receives to this file.
    const QString transcript = m_dir.filePath(QStringLiteral("transcript.txt"));
    ASSERT_TRUE(
        m_server.start(QStringLiteral("scripted_ftpd.py"), {QStringLiteral("normal"), transcript}));
    const QString file = makeFile(QStringLiteral("a.txt"), "data");
    // One name carries CRLF and a DELE command. The other holds a NUL byte, which the explicit
    // length of 6 keeps inside the array.
    for (const QByteArray& name : {QByteArray("a.txt\r\nDELE x"), QByteArray("a\0.txt", 6)}) {
        // The engine is driven directly with its own pump and channel, without the control. This
        // tests its own check on the name.
        ListOfOne session("ftp://u:p@127.0.0.1:" + QByteArray::number(m_server.port()) + "/",
                          {file, name, file});
        PollPump pump;
        SocketChannel channel(pump);
        // run() returns 0 here. The failure is reported through the session's result (-4) and its
        // status "ファイル名エラー …".
        EXPECT_EQ(FtpEngine(session, channel).run(), 0);
        EXPECT_EQ(session.result, -4);
        EXPECT_TRUE(session.status.startsWith(QStringLiteral("ファイル名エラー ")));
    }
    // The login reached the server, but neither STOR nor the injected DELE did. The bad name is
    // caught after login and before anything carries the name.
    const QByteArray sent = readFile(transcript);
    EXPECT_TRUE(sent.contains("USER u")) << sent.constData();
    EXPECT_FALSE(sent.contains("STOR")) << sent.constData();
    EXPECT_FALSE(sent.contains("DELE")) << sent.constData();
}

// Parameters for one scripted dialogue. Cases below use both positional and designated
// initializers, so the member order here is part of those cases' meaning. For designated ones,
// every field not named keeps its default.
struct ScriptedCase
{
    const char* name = nullptr;
    const char* scenario = nullptr;
    bool passive = false;
    QString proxyFtp{};
    int result = 0;
    QStringList transcript{}; // expected command lines, empty = not checked
    QString logFragment{};    // a text the log must hold
    int timeoutSeconds = 2;   // the URL's time-out
    qint64 boundMs = 15000;   // the upload must end sooner
    int fileSize = 3000;
    QString shownWithFailure{}; // the progress line must hold it
    bool publishByRename = false;
    int transcriptFrom = 0; // the line of the transcript the expected lines start at
};

// gtest uses this PrintTo to show a parameter value, so failures print the case name.
void PrintTo(const ScriptedCase& c, std::ostream* out)
{
    *out << c.name;
}

class ScriptedFtpTest : public FtpUploadTest, public ::testing::WithParamInterface<ScriptedCase>
{};

// One dialogue per ScriptedCase. The run is timed against boundMs. Then the transcript window and
// the log fragment are checked, each only when the case sets one.
TEST_P(ScriptedFtpTest, Dialogue)
{
    const ScriptedCase& c = GetParam();
    const QString transcript = m_dir.filePath(QStringLiteral("transcript.txt"));
    ASSERT_TRUE(m_server.start(QStringLiteral("scripted_ftpd.py"),
                               {QString::fromLatin1(c.scenario), transcript}))
        << m_server.error().toStdString();
    m_control.setFilePath(makeFile(QStringLiteral("c.jpg"), QByteArray(c.fileSize, 'z')));
    m_control.setPassive(c.passive ? 1 : 0);
    m_control.setProxyFtp(c.proxyFtp);
    m_control.core().setPublishByRename(c.publishByRename);
    const QString host =
        c.proxyFtp.isEmpty() ? QStringLiteral("127.0.0.1") : QStringLiteral("target.example");
    m_control.setURL(QStringLiteral("ftp://user:pw@%1:%2:%3/up")
                         .arg(host)
                         .arg(m_server.port())
                         .arg(c.timeoutSeconds));

    QElapsedTimer clock;
    clock.start();
    m_control.Start();
    EXPECT_EQ(m_control.Result(), c.result) << m_control.statusLine().toStdString();
    EXPECT_LT(clock.elapsed(), c.boundMs);
    // When shownWithFailure is empty, contains() of an empty QString is true, so this check only
    // matters for cases that set it.
    EXPECT_TRUE(m_control.progressLine().contains(c.shownWithFailure))
        << m_control.progressLine().toStdString();
    if (!c.transcript.isEmpty()) {
        // Empty lines are dropped. Then transcript.size() lines starting at transcriptFrom are
        // compared, so a case can check the middle of a dialogue.
        QStringList lines = QString::fromLatin1(readFile(transcript)).split(QLatin1Char('\n'));
        lines.removeAll(QString());
        EXPECT_EQ(lines.mid(c.transcriptFrom, c.transcript.size()), c.transcript);
    }
    if (!c.logFragment.isEmpty()) {
        EXPECT_TRUE(logHas(c.logFragment)) << m_log.join(QLatin1Char('\n')).toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ScriptedFtpTest,
    ::testing::Values(
        ScriptedCase{"multilineGreeting",
                     "multiline_greeting",
                     false,
                     {},
                     0,
                     {QStringLiteral("USER user"), QStringLiteral("PASS pw")},
                     QStringLiteral("220 ready")},
        ScriptedCase{"pasvForeignAddress",
                     "pasv_foreign",
                     true,
                     {},
                     0,
                     {},
                     QStringLiteral("PASV announced 127.0.0.2; connecting to 127.0.0.1")},
        ScriptedCase{"pasvNumberOver255",
                     "pasv_over255",
                     true,
                     {},
                     -4,
                     {},
                     QStringLiteral("Unusable PASV reply")},
        ScriptedCase{"greetingNeverComes", "no_greeting", false, {}, -3, {}, {}},
        ScriptedCase{"endlessReply", "endless_reply", false, {}, -3, {}, {}},
        // A reply line longer than any server sends is refused, not buffered.
        ScriptedCase{"hugeReplyLine", "huge_line", false, {}, -3, {}, {}},
        ScriptedCase{.name = "lineWithoutEndStreamed",
                     .scenario = "endless_line",
                     .result = -3,
                     .timeoutSeconds = 8,
                     .boundMs = 4000},
        ScriptedCase{.name = "lineWithoutEndTrickled",
                     .scenario = "endless_line_slow",
                     .result = -3,
                     .timeoutSeconds = 2,
                     .boundMs = 5000},
        // Bytes lost with the reset: the server's 226 cannot make it a success.
        ScriptedCase{.name = "dataResetThen226",
                     .scenario = "reset_data",
                     .passive = true,
                     .result = -4,
                     .timeoutSeconds = 8,
                     .boundMs = 12000,
                     .fileSize = 32 * 1024 * 1024},
        ScriptedCase{.name = "quitNeverAnswered",
                     .scenario = "quit_silent",
                     .result = 0,
                     .logFragment = QStringLiteral("226 stored"),
                     .timeoutSeconds = 8,
                     .boundMs = 5000},
        ScriptedCase{.name = "storeRefused",
                     .scenario = "refuse_stor",
                     .passive = true,
                     .result = -4,
                     .shownWithFailure = QStringLiteral("553 Could not create file.")},
        ScriptedCase{"missingFinalReply",
                     "no_final_reply",
                     true,
                     {},
                     -4,
                     {},
                     QStringLiteral("3000 bytes sent")},
        ScriptedCase{.name = "publishByRename",
                     .scenario = "normal",
                     .passive = true,
                     .transcript = {QStringLiteral("USER user"), QStringLiteral("PASS pw"),
                                    QStringLiteral("TYPE I"), QStringLiteral("PASV"),
                                    QStringLiteral("STOR up/.c.jpg.part"),
                                    QStringLiteral("DATA 3000"),
                                    QStringLiteral("RNFR up/.c.jpg.part"),
                                    QStringLiteral("RNTO up/c.jpg"), QStringLiteral("QUIT")},
                     .publishByRename = true},
        ScriptedCase{
            .name = "renameOntoExistingNameRefused",
            .scenario = "rnto_no_overwrite",
            .transcript = {QStringLiteral("DATA 3000"), QStringLiteral("RNFR up/.c.jpg.part"),
                           QStringLiteral("RNTO up/c.jpg"), QStringLiteral("DELE up/c.jpg"),
                           QStringLiteral("RNFR up/.c.jpg.part"), QStringLiteral("RNTO up/c.jpg"),
                           QStringLiteral("QUIT")},
            .logFragment = QStringLiteral("does not rename onto an existing file"),
            .publishByRename = true,
            .transcriptFrom = 5},
        ScriptedCase{.name = "refusedStoreRemovesTheTemporaryFile",
                     .scenario = "refuse_stor",
                     .passive = true,
                     .result = -4,
                     .transcript = {QStringLiteral("USER user"), QStringLiteral("PASS pw"),
                                    QStringLiteral("TYPE I"), QStringLiteral("PASV"),
                                    QStringLiteral("STOR up/.c.jpg.part"),
                                    QStringLiteral("DELE up/.c.jpg.part")},
                     .shownWithFailure = QStringLiteral("553 Could not create file."),
                     .publishByRename = true},
        ScriptedCase{"proxyHostOnly",
                     "proxy",
                     false,
                     QStringLiteral("127.0.0.1"),
                     0,
                     {QStringLiteral("USER user@target.example"), QStringLiteral("PASS pw")},
                     {}},
        ScriptedCase{"proxyCommand",
                     "proxy",
                     false,
                     QStringLiteral("127.0.0.1 SITE"),
                     0,
                     {QStringLiteral("SITE target.example"), QStringLiteral("USER user"),
                      QStringLiteral("PASS pw")},
                     {}},
        ScriptedCase{"proxyLogin",
                     "proxy",
                     false,
                     QStringLiteral("127.0.0.1 pu/pp"),
                     0,
                     {QStringLiteral("USER pu"), QStringLiteral("PASS pp"),
                      QStringLiteral("USER user@target.example"), QStringLiteral("PASS pw")},
                     {}},
        ScriptedCase{"proxyLoginAndCommand",
                     "proxy",
                     false,
                     QStringLiteral("127.0.0.1 pu/pp OPEN"),
                     0,
                     {QStringLiteral("USER pu"), QStringLiteral("PASS pp"),
                      QStringLiteral("OPEN target.example"), QStringLiteral("USER user"),
                      QStringLiteral("PASS pw")},
                     {}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
