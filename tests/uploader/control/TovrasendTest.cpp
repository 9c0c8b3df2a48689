// The control's properties, limits and Start flow decisions that need no
// server, and the choice of the engine by the URL's scheme.
#include "uploader/control/Tovrasend.h"

#include "tests/uploader/control/ControlTest.h"
#include "uploader/control/MemoryPropertyBag.h"
#include "uploader/control/TovrasendPanel.h"
#include "uploader/engines/UploadEngine.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class PageHost : public TovrasendHost
{
public:
    explicit PageHost(QString page, QString cookie = {})
        : m_page(std::move(page)), m_cookie(std::move(cookie))
    {}
    QString pageUrl() const override { return m_page; }
    QString cookie() const override { return m_cookie; }

private:
    QString m_page;
    QString m_cookie;
};

// An engine that records what the session hands it and answers as a
// successful HTTP upload does.
class RecordingEngine : public UploadEngine
{
public:
    RecordingEngine(UploadSession& session, QByteArrayList* seen) : m_session(session), m_seen(seen)
    {}
    int run() override
    {
        *m_seen = {m_session.url(),   m_session.para1(),   m_session.para2(),
                   m_session.para3(), m_session.proxy(),   m_session.proxyAuth(),
                   m_session.auth(),  m_session.pageUrl(), m_session.cookie()};
        m_session.setHTMLResult(QStringLiteral("<p>ok</p>"));
        return Succeeded;
    }

private:
    UploadSession& m_session;
    QByteArrayList* m_seen;
};

class TovrasendTest : public ControlTest
{};

TEST_F(TovrasendTest, StartWithEmptyListFiresNothing)
{
    Tovrasend control;
    QList<int> events;
    control.advise([&](TovrasendEventId id, const QVariantList&) { events << int(id); });
    control.setURL(QStringLiteral("mailto:x"));
    EXPECT_EQ(control.Start(), 0);
    EXPECT_TRUE(events.isEmpty());
    EXPECT_EQ(control.Result(), 0);
}

TEST_F(TovrasendTest, OtherSchemeIsUrlError)
{
    Tovrasend control;
    QList<int> events;
    control.advise([&](TovrasendEventId id, const QVariantList&) { events << int(id); });
    control.setFilePath(m_file);
    control.setURL(QStringLiteral("mailto:x"));
    control.Start();
    EXPECT_EQ(control.Result(), -1);
    EXPECT_EQ(control.progressLine(), QStringLiteral("URLエラー mailto:x"));
    EXPECT_TRUE(events.contains(int(TovrasendEventId::OnStart)));
    EXPECT_FALSE(events.contains(int(TovrasendEventId::OnComplete)));
    EXPECT_FALSE(control.isBusy());
    EXPECT_EQ(control.panel()->clearButton()->text(), QStringLiteral("クリア"));
}

// A build whose registry lacks the scheme's engine.
TEST_F(TovrasendTest, SchemeWithoutAnEngineIsAUrlError)
{
    Tovrasend control;
    control.engines() = UploadEngineRegistry{};
    QStringList log;
    QObject::connect(&control, &Tovrasend::OnLog, [&log](const QString& line) { log << line; });
    control.setFilePath(m_file);
    control.setURL(QStringLiteral("HTTP://192.168.1.5/up.cgi"));
    control.Start();
    EXPECT_EQ(control.Result(), -1);
    EXPECT_EQ(control.progressLine(), QStringLiteral("URLエラー HTTP://192.168.1.5/up.cgi"));
    EXPECT_TRUE(log.join('\n').contains(QStringLiteral("HTTP upload is not available")));
}

// Both schemes are dispatched the same way: to the engine registered for
// them, through the session, which carries every setting an engine reads.
TEST_F(TovrasendTest, EachSchemeGoesToItsEngineThroughTheSession)
{
    struct Case
    {
        const char* scheme;
        const char* url;
    };
    const Case cases[] = {{"http", "HTTP://192.168.1.5/up.cgi"}, {"ftp", "ftp://192.168.1.5/up"}};
    for (const Case& c : cases) {
        PageHost page(QStringLiteral("http://192.168.1.5/cam/page.html"), QStringLiteral("k=v"));
        Tovrasend control(nullptr, &page);
        QByteArrayList seen;
        int runs = 0;
        control.engines().add(QLatin1String(c.scheme), [&](UploadSession& session, SocketChannel&) {
            ++runs;
            return std::make_unique<RecordingEngine>(session, &seen);
        });
        control.setFilePath(m_file);
        control.setURL(QLatin1String(c.url));
        control.setPara1(QStringLiteral("p1"));
        control.setPara2(QStringLiteral("p2"));
        control.setPara3(QStringLiteral("日本"));
        control.setProxy(QStringLiteral("proxy.example:8080"));
        control.setProxyAuth(QStringLiteral("pu:pp"));
        control.setAuth(QStringLiteral("u:p"));
        control.Start();
        EXPECT_EQ(runs, 1) << c.scheme;
        EXPECT_EQ(seen, (QByteArrayList{c.url, "p1", "p2", "\x93\xfa\x96\x7b", "proxy.example:8080",
                                        "pu:pp", "u:p", "http://192.168.1.5/cam/page.html", "k=v"}))
            << c.scheme;
        EXPECT_EQ(control.HTMLResult(), QStringLiteral("<p>ok</p>")) << c.scheme;
        EXPECT_EQ(control.Result(), 0) << c.scheme;
    }
}

TEST_F(TovrasendTest, UrlErrorNeverShowsThePassword)
{
    const char* const urls[] = {
        "ftp://hvftp:TopSecret1@127.0.0.1:abc/dir",    // port not a number
        "ftp://hvftp:TopSecret1@/dir",                 // empty host
        "ftp://hvftp:TopSecret1@127.0.0.1:21:0/dir",   // time-out 0
        "ftp://hvftp:TopSecret1@127.0.0.1:21:5:9/dir", // a fourth field
        "ftp://hvftp:Top/Secret1@127.0.0.1/dir",       // "/" in the password
        "ftpx://hvftp:TopSecret1@127.0.0.1/dir",       // mistyped scheme
    };
    for (const char* url : urls) {
        Tovrasend control;
        QStringList log;
        QObject::connect(&control, &Tovrasend::OnLog, [&log](const QString& line) { log << line; });
        control.setFilePath(m_file);
        control.setURL(QString::fromLatin1(url));
        control.Start();
        EXPECT_EQ(control.Result(), -1) << url;
        EXPECT_TRUE(control.progressLine().startsWith(QStringLiteral("URLエラー ftp")))
            << url << " " << control.progressLine().toStdString();
        EXPECT_TRUE(control.progressLine().contains(QStringLiteral("hvftp:******@"))) << url;
        for (const QString& text : log + QStringList{control.progressLine(), control.statusLine()})
            EXPECT_FALSE(text.contains(QStringLiteral("Secret1")))
                << url << " " << text.toStdString();
        ASSERT_FALSE(log.isEmpty()) << url;
        EXPECT_TRUE(log.last().contains(QStringLiteral("End uploading.  "))) << url;
    }
}

TEST(TovrasendLines, TargetLineNeverShowsAPassword)
{
    struct Case
    {
        const char* url;
        const char* shown;
    };
    const Case cases[] = {
        {"ftp://cam:secret@host/dir", "ftp://cam:******@host/dir"},
        {"ftp://cam :p@ss@host:21/a/b", "ftp://cam :******@host:21/a/b"},
        {"FTP://cam:x@host", "FTP://cam:******@host"},
        {"ftp://cam@host/dir", "ftp://cam@host/dir"},
        {"ftp://host/dir@x", "ftp://host/dir@x"},
        {"ftp://cam:pa/ss@host/dir", "ftp://cam:******@host/dir"},
        {"ftpx://cam:secret@host", "ftpx://cam:******@host"},
        {"ftp:/cam:secret@host", "ftp:******@host"},
        {"http://user:pw@host/cgi", "http://user:******@host/cgi"},
        {"mailto:x", "mailto:x"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Tovrasend::displayedUrl(QString::fromUtf8(c.url)), QString::fromUtf8(c.shown))
            << c.url;
    Tovrasend control;
    control.setURL(QStringLiteral("ftp://cam:secret@127.0.0.1/up"));
    EXPECT_FALSE(control.targetLine().contains(QStringLiteral("secret")));
}

TEST_F(TovrasendTest, AutoStartRunsOnceAndReadsZero)
{
    Tovrasend control;
    control.setFilePath(m_file);
    control.setURL(QStringLiteral("mailto:x"));
    QSignalSpy started(&control, &Tovrasend::OnStart);
    control.setAutoStart(1);
    EXPECT_EQ(control.AutoStart(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(started.count(), 1, 5000);
    EXPECT_EQ(control.AutoStart(), 0);
    EXPECT_EQ(control.Result(), -1);
}

TEST_F(TovrasendTest, PropertyRulesAndLimits)
{
    Tovrasend control;
    control.setMaxSize(100);
    EXPECT_EQ(control.MaxSize(), 100);

    control.setTransParent(1);
    control.setBackColor(QStringLiteral("#ffffff"));
    EXPECT_EQ(control.TransParent(), 0);
    EXPECT_EQ(control.BackColor(), QStringLiteral("#ffffff"));

    const QString url255 = QStringLiteral("ftp://h/") + QString(247, QLatin1Char('d'));
    control.setURL(url255);
    EXPECT_EQ(control.URL(), url255);
    control.setURL(url255 + QLatin1Char('d'));
    EXPECT_EQ(control.URL(), url255);

    // Limits count Shift-JIS bytes: 63 two-byte characters fit in 127, 64 do not.
    control.setAuth(QString(63, QChar(0x3042)));
    EXPECT_EQ(control.Auth().size(), 63);
    control.setAuth(QString(64, QChar(0x3042)));
    EXPECT_EQ(control.Auth().size(), 63);

    control.setTextColor(QString(16, QLatin1Char('1')));
    EXPECT_TRUE(control.TextColor().isEmpty());
    EXPECT_EQ(Tovrasend::colorFromText(QStringLiteral("x1a2B3c")), QColor(0x1a, 0x2b, 0x3c));

    control.setLock(1);
    control.setFilePath(m_file);
    EXPECT_FALSE(control.panel()->startButton()->isEnabled());
    control.setLock(0);
    EXPECT_TRUE(control.panel()->startButton()->isEnabled());
}

TEST_F(TovrasendTest, PublicPageAsksAndNoCancels)
{
    PageHost publicPage(QStringLiteral("http://8.8.8.8/cam/page.html"));
    Tovrasend control(nullptr, &publicPage);
    control.setFilePath(m_file);
    control.setURL(QStringLiteral("ftp://127.0.0.1:1/"));
    QSignalSpy complete(&control, &Tovrasend::OnComplete);
    control.Start();
    EXPECT_EQ(control.Result(), -2);
    EXPECT_EQ(control.statusLine(), QStringLiteral("キャンセルされました"));
    ASSERT_EQ(boxTexts().size(), 1);
    EXPECT_TRUE(
        boxTexts()[0].startsWith(QStringLiteral("Tovra ActiiveX Control|セキュリティ警告！！")));
    EXPECT_TRUE(boxTexts()[0].contains(QStringLiteral("参照URL  http://8.8.8.8/cam/page.html")));
    EXPECT_EQ(complete.count(), 0);

    PageHost privatePage(QStringLiteral("http://192.168.1.5/cam/page.html"));
    Tovrasend local(nullptr, &privatePage);
    local.setFilePath(m_file);
    local.setURL(QStringLiteral("mailto:x"));
    local.Start();
    EXPECT_EQ(boxTexts().size(), 1);
    EXPECT_EQ(local.Result(), -1);
}

TEST_F(TovrasendTest, RelativeUrlJoinsThePage)
{
    MemoryPropertyBag bag;
    bag.set(QStringLiteral("URL"), QStringLiteral("upload.cgi"));
    PageHost page(QStringLiteral("http://192.168.1.5/cam/page.html"));
    Tovrasend control(nullptr, &page);
    control.Load(bag);
    EXPECT_EQ(control.URL(), QStringLiteral("http://192.168.1.5/cam/upload.cgi"));
    EXPECT_EQ(Tovrasend::foreignHostCode(QStringLiteral("http://intranet/x")), 0);
    EXPECT_EQ(Tovrasend::foreignHostCode(QStringLiteral("http://172.20.0.1:80/x")), 0);
    EXPECT_EQ(Tovrasend::foreignHostCode(QStringLiteral("http://172.32.0.1/x")), 1);
}

} // namespace
