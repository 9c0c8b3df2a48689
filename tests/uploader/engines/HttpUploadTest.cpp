// Uploads through the control against the receiving server, which cuts the
// files out by the magic numbers and checks them against Python's multipart
// parser, and against the scripted server for the replies a real server will
// not give.
#include "base/Cp932.h"
#include "tests/support/MessageBoxRecorder.h"
#include "tests/support/TestFiles.h"
#include "tests/support/ftp/FtpServerProcess.h"
#include "uploader/control/Tovrasend.h"
#include "uploader/control/TovrasendHost.h"
#include "uploader/support/TovraMessageBox.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Fixture for HTTP uploads. It provides a temporary tree with received (where the receiving server
// writes) and local (the files to send), one server process, one control and its captured log.
class HttpUploadTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(QDir(m_dir.path()).mkpath(QStringLiteral("received")));
        ASSERT_TRUE(QDir(m_dir.path()).mkpath(QStringLiteral("local")));
        QObject::connect(&m_control, &Tovrasend::OnLog,
                         [this](const QString& line) { m_log << line; });
        // The machine's http_proxy must not route the loopback uploads.
        m_control.setProxy({});
    }

    // The receiving server is started with this directory. Tests read the whole request body,
    // report.json and one file per form field (such as xfile999) from here.
    QString received(const QString& name = {}) const
    {
        return m_dir.filePath(QStringLiteral("received/") + name);
    }

    QString makeFile(const QString& name, const QByteArray& bytes)
    {
        const QString path = m_dir.filePath(QStringLiteral("local/") + name);
        EXPECT_TRUE(writeFile(path, bytes)) << path.toStdString();
        return path;
    }

    void startReceiver()
    {
        ASSERT_TRUE(m_server.start(QStringLiteral("http/receiving_httpd.py"), {received()}))
            << m_server.error().toStdString();
    }

    // The scripted server gets a scenario name and the transcript path, and records the request it
    // receives there. The absence of the file therefore means no request arrived.
    void startScripted(const char* scenario)
    {
        ASSERT_TRUE(m_server.start(QStringLiteral("http/scripted_httpd.py"),
                                   {QLatin1String(scenario), transcriptPath()}))
            << m_server.error().toStdString();
    }

    QString transcriptPath() const { return m_dir.filePath(QStringLiteral("transcript")); }

    QString server(const QString& tail = QStringLiteral("/up.cgi")) const
    {
        return QStringLiteral("http://127.0.0.1:") + QString::number(m_server.port()) + tail;
    }

    // If report.json is missing or unreadable, the result is an empty object, so checks on it fail
    // instead of crashing.
    QJsonObject report() const
    {
        return QJsonDocument::fromJson(readFile(received(QStringLiteral("report.json")))).object();
    }

    // Searches the whole log joined with newlines, not entry by entry.
    bool logHas(const QString& fragment) const
    {
        return m_log.join(QLatin1Char('\n')).contains(fragment);
    }

    MessageBoxRecorder m_boxes{TovraMessageBox::hook()};
    QTemporaryDir m_dir;
    FtpServerProcess m_server;
    Tovrasend m_control;
    QStringList m_log;
};

} // namespace

TEST_F(HttpUploadTest, OneFileOfAThousandBytesLandsAtOffset243)
{
    startReceiver();
    const QByteArray data = randomBytes(1000);
    // The text after '|' is the name the file is sent as. The log later shows "as x.jpg".
    m_control.setFilePath(makeFile(QStringLiteral("shot.bin"), data) + QStringLiteral("|x.jpg"));
    m_control.setURL(server());
    QSignalSpy complete(&m_control, &Tovrasend::OnComplete);
    QSignalSpy progress(&m_control, &Tovrasend::OnProgress);
    m_control.Start();

    EXPECT_EQ(m_control.Result(), 0) << m_control.statusLine().toStdString();
    EXPECT_TRUE(m_control.statusLine().startsWith(QStringLiteral("完了 0分 ")));
    ASSERT_EQ(complete.count(), 1);
    // OnComplete carries the server's response body, the same text HTMLResult returns.
    EXPECT_EQ(complete[0][0].toString(), QStringLiteral("OK 1"));
    EXPECT_EQ(m_control.HTMLResult(), QStringLiteral("OK 1"));
    EXPECT_EQ(progress.count(), 1);
    const QByteArray body = readFile(received(QStringLiteral("body")));
    // 1269 bytes, with the data at offset 243, exactly as the plan in HttpMultipart's
    // OneFileOfAThousandBytes computes.
    EXPECT_EQ(body.size(), 1269);
    EXPECT_EQ(body.mid(243, 1000), data);
    const QJsonObject got = report();
    EXPECT_TRUE(got[QLatin1String("problems")].toArray().isEmpty());
    EXPECT_EQ(got[QLatin1String("path")].toString(), QStringLiteral("/up.cgi"));
    EXPECT_EQ(got[QLatin1String("files")].toArray()[0].toObject()[QLatin1String("offset")].toInt(),
              243);
    const QJsonObject headers = got[QLatin1String("headers")].toObject();
    EXPECT_EQ(headers[QLatin1String("Host")].toString(),
              QStringLiteral("127.0.0.1:") + QString::number(m_server.port()));
    EXPECT_EQ(headers[QLatin1String("User-Agent")].toString(), QStringLiteral("Tovrasend/1.0"));
    EXPECT_TRUE(logHas(QStringLiteral("Connecting... 127.0.0.1:%1").arg(m_server.port())));
    EXPECT_TRUE(logHas(QStringLiteral("POST /up.cgi HTTP/1.0")));
    EXPECT_TRUE(logHas(QStringLiteral("as x.jpg")));
    EXPECT_TRUE(logHas(QStringLiteral("Waiting response...")));
    EXPECT_TRUE(logHas(QStringLiteral("HTTP/1.0 200 OK")));
}

// Every file the magic numbers point at equals the local file, and the
// receiver's parser finds the same bytes under the same name.
TEST_F(HttpUploadTest, ListsArriveWholeByTheMagicNumbers)
{
    struct File
    {
        const char* local;
        const char* sendAs; // UTF-8; empty: the local path is sent
        qsizetype size;
    };
    struct Case
    {
        const char* name;
        QList<File> files;
        const char* para[3];
    };
    const Case cases[] = {
        {"one file by its path", {{"a.jpg", "", 50 * 1024}}, {"", "", ""}},
        {"several with send-as names and every field",
         {{"l1.jpg", "cam1.jpg", 3000}, {"point.txt", "point.txt", 40}, {"raw.bin", "", 9000}},
         {"one", "two words", "日本語"}},
        {"Shift-JIS names", {{"写真.jpg", "", 10}, {"b.jpg", "景色.jpg", 20}}, {"", "景色", ""}},
        {"one byte and 8 MiB + 1",
         {{"tiny", "", 1}, {"big", "", 8 * 1024 * 1024 + 1}},
         {"", "", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own directory, receiver and control, so reports and file lists of
        // different cases never mix.
        QTemporaryDir local;
        FtpServerProcess receiver;
        ASSERT_TRUE(receiver.start(QStringLiteral("http/receiving_httpd.py"), {local.path()}));
        Tovrasend control;
        control.setProxy({});
        // The list is sorted: the files are matched by the name they arrive under.
        QMap<QByteArray, QByteArray> contents;
        for (const File& file : c.files) {
            const QString path = local.filePath(QString::fromUtf8(file.local));
            const QByteArray bytes = randomBytes(file.size);
            ASSERT_TRUE(writeFile(path, bytes));
            const QString sendAs = QString::fromUtf8(file.sendAs);
            // Each call adds one entry to the control's list, which is why a case's files
            // accumulate.
            control.setFilePath(sendAs.isEmpty() ? path : path + QLatin1Char('|') + sendAs);
            // Keyed by the CP932 bytes of the name sent. The receiver reports each filename as hex
            // of the bytes it got, decoded at the lookup below.
            contents[*Cp932::encode(sendAs.isEmpty() ? path : sendAs)] = bytes;
        }
        control.setPara1(QString::fromUtf8(c.para[0]));
        control.setPara2(QString::fromUtf8(c.para[1]));
        control.setPara3(QString::fromUtf8(c.para[2]));
        control.setURL(QStringLiteral("http://127.0.0.1:%1/").arg(receiver.port()));
        control.Start();

        EXPECT_EQ(control.Result(), 0) << control.statusLine().toStdString();
        const QJsonObject got =
            QJsonDocument::fromJson(readFile(local.filePath(QStringLiteral("report.json"))))
                .object();
        EXPECT_TRUE(got[QLatin1String("problems")].toArray().isEmpty())
            << QJsonDocument(got[QLatin1String("problems")].toArray()).toJson().toStdString();
        const QJsonArray files = got[QLatin1String("files")].toArray();
        ASSERT_EQ(files.size(), c.files.size());
        for (int i = 0; i < files.size(); ++i) {
            const QJsonObject file = files[i].toObject();
            const QByteArray name =
                QByteArray::fromHex(file[QLatin1String("filename")].toString().toLatin1());
            ASSERT_TRUE(contents.contains(name)) << name.toStdString();
            // The receiver stored each file under its form field name, so this compares the
            // arrived bytes to the local file.
            EXPECT_EQ(readFile(local.filePath(file[QLatin1String("field")].toString())),
                      contents[name]);
        }
        const QJsonObject fields = got[QLatin1String("fields")].toObject();
        for (int i = 0; i < 3; ++i) {
            const QString name = QStringLiteral("para%1").arg(i + 1);
            const QByteArray expected = *Cp932::encode(QString::fromUtf8(c.para[i]));
            // The expected bytes are the CP932 encoding of the value, so fields are sent
            // CP932-encoded. An empty value must be absent from the form altogether.
            EXPECT_EQ(fields[name].toString().toLatin1(), expected) << name.toStdString();
            EXPECT_EQ(fields.contains(name), !expected.isEmpty()) << name.toStdString();
        }
    }
}

// Makes f0000 to f0999, then moves f0999 out of local. The directory upload therefore has 999
// entries. Adding f0999 on top makes 1000, which the control refuses with -4 before the receiver
// writes any report.
TEST_F(HttpUploadTest, NineHundredNinetyNineEntriesGoAndAThousandAreRefused)
{
    startReceiver();
    for (int i = 0; i < 1000; ++i)
        makeFile(QStringLiteral("f%1.txt").arg(i, 4, 10, QLatin1Char('0')), QByteArray::number(i));
    const QString last = m_dir.filePath(QStringLiteral("local/f0999.txt"));
    QFile::rename(last, m_dir.filePath(QStringLiteral("f0999.txt")));
    m_control.setFilePath(m_dir.filePath(QStringLiteral("local")));
    ASSERT_EQ(m_control.Count(), 999);
    m_control.setURL(server());
    m_control.Start();
    EXPECT_EQ(m_control.Result(), 0) << m_control.statusLine().toStdString();
    const QJsonObject got = report();
    EXPECT_EQ(got[QLatin1String("count")].toInt(), 999);
    EXPECT_TRUE(got[QLatin1String("problems")].toArray().isEmpty());
    // The 999th field holds "998", the contents of f0998, the last file in the list.
    EXPECT_EQ(readFile(received(QStringLiteral("xfile999"))), "998");

    QFile::remove(received(QStringLiteral("report.json")));
    m_control.setFilePath(m_dir.filePath(QStringLiteral("f0999.txt")));
    ASSERT_EQ(m_control.Count(), 1000);
    m_control.Start();
    EXPECT_EQ(m_control.Result(), -4);
    EXPECT_TRUE(m_control.progressLine().contains(QStringLiteral("999")));
    EXPECT_FALSE(QFile::exists(received(QStringLiteral("report.json"))));
}

// What cannot be described in the request's head ends the upload before any
// connection is made.
TEST_F(HttpUploadTest, RefusedBeforeConnecting)
{
    startScripted("ok");
    // The receiver is a scripted "ok" server. The final check that its transcript does not exist
    // proves none of these cases connected.
    const QString sparse = m_dir.filePath(QStringLiteral("local/huge.bin"));
    {
        QFile file(sparse);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // A sparse file of 1,000,000,000 bytes. That size cannot fit the nine-digit magic numbers,
        // as the plan test's one-past-the-limit case shows.
        ASSERT_TRUE(file.resize(1'000'000'000));
    }
    struct Case
    {
        const char* name;
        QString entry;
        const char* status;
    };
    const Case cases[] = {
        {"quote in the send-as name",
         makeFile(QStringLiteral("a.jpg"), "a") + QStringLiteral("|a\".jpg"), "ファイル名エラー"},
        {"quote in the local path", makeFile(QStringLiteral("b\".jpg"), "b"), "ファイル名エラー"},
        {"a body the magic numbers cannot describe", sparse, "送信エラー  0"},
    };
    for (const Case& c : cases) {
        // Clear empties the list, so each case uploads exactly its one entry.
        m_control.Clear();
        m_control.setFilePath(c.entry);
        ASSERT_EQ(m_control.Count(), 1) << c.name;
        m_control.setURL(server());
        m_control.Start();
        EXPECT_EQ(m_control.Result(), -4) << c.name;
        EXPECT_TRUE(m_control.statusLine().startsWith(QString::fromUtf8(c.status)))
            << c.name << ": " << m_control.statusLine().toStdString();
    }
    EXPECT_FALSE(QFile::exists(transcriptPath()));
}

// The head announces the sizes taken before connecting; a file that differs
// at its turn ends the upload, and never with more or fewer bytes than the
// Content-Length.
TEST_F(HttpUploadTest, FileChangedAfterTheTableIsASendFailure)
{
    // Sizes are taken before connecting. The first file is 4 MiB, so the first progress comes
    // while it is being sent. At that moment the change is applied, either to the next file or to
    // the one in flight. Every variant must end in -4 "送信エラー  0".
    struct Case
    {
        const char* name;
        bool sameFile; // change the file that is being sent, else the next one
        std::function<void(const QString&)> change;
    };
    const Case cases[] = {
        {"grows before its turn", false,
         [](const QString& path) {
             QFile file(path);
             file.open(QIODevice::Append);
             file.write("more");
         }},
        {"vanishes before its turn", false, [](const QString& path) { QFile::remove(path); }},
        {"shrinks while it is sent", true, [](const QString& path) { QFile(path).resize(100); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FtpServerProcess receiver;
        ASSERT_TRUE(receiver.start(QStringLiteral("http/receiving_httpd.py"), {received()}));
        Tovrasend control;
        control.setProxy({});
        const QString first = makeFile(QStringLiteral("first.bin"), randomBytes(4 * 1024 * 1024));
        const QString second = makeFile(QStringLiteral("second.bin"), randomBytes(1000));
        control.setFilePath(first);
        control.setFilePath(second);
        control.setURL(QStringLiteral("http://127.0.0.1:%1/").arg(receiver.port()));
        bool changed = false;
        // Changes the file only on the first progress. Later progress signals do nothing.
        QObject::connect(&control, &Tovrasend::OnProgress, &control, [&] {
            if (!changed)
                c.change(c.sameFile ? first : second);
            changed = true;
        });
        control.Start();
        EXPECT_EQ(control.Result(), -4);
        EXPECT_EQ(control.statusLine(), QStringLiteral("送信エラー  0"));
    }
}

// Checks the request head byte for byte. It starts with the absolute URL sent to the proxy, then
// the Authorization header with the base64 of cam:se cret, the Proxy-Authorization header with the
// base64 of pu:pp, Host, User-Agent and Content-Type, in that order. The log shows the credentials
// only as ******.
TEST_F(HttpUploadTest, CredentialsAndTheProxyLinesAreByteExact)
{
    startScripted("ok");
    m_control.setFilePath(makeFile(QStringLiteral("a.jpg"), "abc"));
    m_control.setAuth(QStringLiteral("cam:se cret"));
    m_control.setProxyAuth(QStringLiteral("pu:pp"));
    // The target has a dot, so it goes through the proxy, which gets the URL
    // without the time-out field.
    m_control.setProxy(QStringLiteral("127.0.0.1:%1").arg(m_server.port()));
    m_control.setURL(QStringLiteral("http://cam.example:8080:30/cgi/up.cgi"));
    m_control.Start();
    EXPECT_EQ(m_control.Result(), 0) << m_control.statusLine().toStdString();
    EXPECT_EQ(m_control.HTMLResult(), QStringLiteral("ok"));
    const QByteArray head = readFile(transcriptPath());
    EXPECT_TRUE(head.startsWith("POST http://cam.example:8080/cgi/up.cgi HTTP/1.0\r\n"
                                "Authorization: Basic Y2FtOnNlIGNyZXQ=\r\n"
                                "Proxy-Authorization: Basic cHU6cHA=\r\n"
                                "Host: cam.example:8080\r\n"
                                "User-Agent: Tovrasend/1.0\r\n"
                                "Content-Type: multipart/form-data; boundary=--KoReTaVu20010124\r\n"
                                "Content-Length: "))
        << head.toStdString();
    EXPECT_FALSE(logHas(QStringLiteral("Y2FtOnNlIGNyZXQ=")));
    EXPECT_TRUE(logHas(QStringLiteral("Authorization: Basic ******")));

    // A host without a dot never goes through the proxy, even a dead one.
    QFile::remove(transcriptPath());
    // Port 1 stands for a dead proxy. The dotless host localhost bypasses it, so the request line
    // is the origin form "/x".
    m_control.setProxy(QStringLiteral("127.0.0.1:1"));
    m_control.setURL(QStringLiteral("http://localhost:%1/x").arg(m_server.port()));
    m_control.Start();
    EXPECT_EQ(m_control.Result(), 0) << m_control.statusLine().toStdString();
    EXPECT_TRUE(readFile(transcriptPath()).startsWith("POST /x HTTP/1.0\r\n"));
}

// On a page of the local network: the page's address and cookie go with the
// request, and the browser's title shows the progress and is put back.
TEST_F(HttpUploadTest, PageHostAddsRefererAndCookie)
{
    // A host that reports a page URL, a cookie and a window title, and records every title set on
    // it.
    struct Browser : TovrasendHost
    {
        QString pageUrl() const override { return QStringLiteral("http://192.168.1.5/cam/"); }
        QString cookie() const override { return QStringLiteral("session=42"); }
        QString windowTitle() const override { return QStringLiteral("camera page"); }
        void setWindowTitle(const QString& title) override { titles << title; }
        QStringList titles;
    } browser;
    startScripted("ok");
    Tovrasend control(nullptr, &browser);
    control.setProxy({});
    control.setFilePath(makeFile(QStringLiteral("a.jpg"), "abc"));
    control.setURL(server());
    control.Start();
    EXPECT_EQ(control.Result(), 0) << control.statusLine().toStdString();
    EXPECT_TRUE(readFile(transcriptPath())
                    .contains("\r\nReferer: http://192.168.1.5/cam/\r\nCookie: session=42\r\n"
                              "Host: 127.0.0.1:"));
    ASSERT_GE(browser.titles.size(), 2);
    // The first title shows the progress of the 3-byte file. The last one puts back the page's own
    // title.
    EXPECT_EQ(browser.titles.first(), QStringLiteral("3B  100%"));
    EXPECT_EQ(browser.titles.last(), QStringLiteral("camera page"));
}

// Each case runs against a fresh scripted server. A redirect, a missing status line, an endless
// header or a huge body gives -5 with "サーバ エラー". A silent server or an early close gives -4. With
// length5, the Content-Length ends the read well under 1.5 seconds, and the body "hello" becomes
// HTMLResult.
TEST_F(HttpUploadTest, ScriptedReplies)
{
    struct Case
    {
        const char* scenario;
        qsizetype fileSize;
        int result;
        const char* status;   // prefix
        const char* progress; // exact, or nullptr for any
        const char* body;
        int maxMs = 8000;
    };
    const Case cases[] = {
        {"redirect", 10, -5, "サーバ エラー", "HTTP/1.0 302 Found", ""},
        {"no_status", 10, -5, "サーバ エラー", nullptr, ""},
        // Content-Length ends the body: no wait for the close.
        {"length5", 10, 0, "完了", nullptr, "hello", 1500},
        {"silent", 10, -4, "送信エラー  -2", nullptr, ""},
        {"close_early", 8 * 1024 * 1024, -4, "送信エラー  ", nullptr, ""},
        {"endless_header", 10, -5, "サーバ エラー", nullptr, ""},
        {"huge_body", 10, -5, "サーバ エラー", nullptr, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scenario);
        FtpServerProcess scripted;
        ASSERT_TRUE(scripted.start(QStringLiteral("http/scripted_httpd.py"),
                                   {QLatin1String(c.scenario), transcriptPath()}));
        Tovrasend control;
        control.setProxy({});
        control.setFilePath(makeFile(QStringLiteral("f.bin"), randomBytes(c.fileSize)));
        // Every wait of this upload is bounded by the URL's two seconds.
        control.setURL(QStringLiteral("http://127.0.0.1:%1:2/").arg(scripted.port()));
        QSignalSpy complete(&control, &Tovrasend::OnComplete);
        QElapsedTimer clock;
        clock.start();
        control.Start();
        EXPECT_LT(clock.elapsed(), c.maxMs);
        EXPECT_EQ(control.Result(), c.result);
        EXPECT_TRUE(control.statusLine().startsWith(QString::fromUtf8(c.status)))
            << control.statusLine().toStdString();
        if (c.progress) {
            EXPECT_EQ(control.progressLine(), QString::fromUtf8(c.progress))
                << control.progressLine().toStdString();
        }
        // OnComplete is emitted only for a successful upload.
        EXPECT_EQ(complete.count(), c.result == 0 ? 1 : 0);
        EXPECT_EQ(control.HTMLResult(), QString::fromUtf8(c.body));
    }
}

TEST_F(HttpUploadTest, CancelAtEveryWait)
{
    // A listener whose accept queue is full drops new connection requests,
    // so a connect to it waits.
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    // The zeroed address has port 0, so bind gets a free loopback port, read back by getsockname.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // Backlog 0 together with the three non-blocking connects below fills the accept queue. A
    // later connect to busyPort then stays pending, giving the "connecting" case something to
    // cancel.
    ASSERT_EQ(::listen(listener, 0), 0);
    socklen_t length = sizeof address;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    std::vector<int> fillers;
    for (int i = 0; i < 3; ++i) {
        fillers.push_back(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0));
        ::connect(fillers.back(), reinterpret_cast<sockaddr*>(&address), sizeof address);
    }
    const int busyPort = ntohs(address.sin_port);

    // The "silent" scenario never replies, so the "waiting for the reply" case stays waiting until
    // cancelled.
    startScripted("silent");
    struct Case
    {
        const char* name;
        QString url;
        qsizetype fileSize;
        int cancelAfterMs; // from the first turn of the event loop on; -1: at the first progress
    };
    const Case cases[] = {
        {"building the table", server(QStringLiteral("/")), 10, 0},
        {"connecting", QStringLiteral("http://127.0.0.1:%1/").arg(busyPort), 10, 300},
        {"sending", server(QStringLiteral("/")), 4 * 1024 * 1024, -1},
        {"waiting for the reply", server(QStringLiteral("/")), 10, 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Tovrasend control;
        control.setProxy({});
        control.setFilePath(makeFile(QStringLiteral("c.bin"), randomBytes(c.fileSize)));
        control.setURL(c.url);
        QSignalSpy complete(&control, &Tovrasend::OnComplete);
        // -1 cancels at the first progress, during the 4 MiB send. Otherwise a single-shot timer
        // fires once Start's event loop runs. With 0 ms that happens at its first turn, while the
        // table is built.
        if (c.cancelAfterMs < 0)
            QObject::connect(&control, &Tovrasend::OnProgress, &control, [&] { control.Cancel(); });
        else
            QTimer::singleShot(c.cancelAfterMs, &control, [&] { control.Cancel(); });
        QElapsedTimer clock;
        clock.start();
        control.Start();
        // Every cancel must end the upload within five seconds, whichever wait it interrupts.
        EXPECT_LT(clock.elapsed(), 5000);
        EXPECT_EQ(control.Result(), -2);
        EXPECT_EQ(control.statusLine(), QStringLiteral("キャンセルされました"));
        EXPECT_EQ(complete.count(), 0);
    }
    // Only the sending and the waiting upload reached the server: the cancel
    // while the table was built came before any connection.
    EXPECT_EQ(readFile(transcriptPath()).count("POST "), 2);
    // The filler sockets and the listener are closed only here, at the end.
    for (int fd : fillers)
        ::close(fd);
    ::close(listener);
}
