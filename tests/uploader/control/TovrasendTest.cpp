// The control's properties, limits, facade, persistence and Start flow
// decisions that need no server.
#include "uploader/control/Tovrasend.h"

#include "tests/support/MessageBoxRecorder.h"
#include "uploader/control/TovrasendPropertyBag.h"
#include "uploader/support/TovraMessageBox.h"

#include <QFile>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class PageHost : public TovrasendHost
{
public:
    explicit PageHost(QString page) : m_page(std::move(page)) {}
    QString pageUrl() const override { return m_page; }

private:
    QString m_page;
};

class TovrasendTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_file = m_dir.filePath(QStringLiteral("a.jpg"));
        QFile file(m_file);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("jpeg bytes");
        m_boxes.answer = MessageBoxHook::Answer::No;
    }

    QTemporaryDir m_dir;
    QString m_file;
    // Each box the control showed, as "caption|text".
    QStringList boxTexts() const
    {
        QStringList texts;
        for (const MessageBoxRecorder::Box& box : m_boxes.boxes)
            texts << box.caption + QLatin1Char('|') + box.text;
        return texts;
    }

    MessageBoxRecorder m_boxes{TovraMessageBox::hook()};
};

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
    EXPECT_EQ(control.clearButton()->text(), QStringLiteral("クリア"));
}

TEST_F(TovrasendTest, HttpGoesToThePluggedEngine)
{
    Tovrasend control;
    control.setFilePath(m_file);
    control.setURL(QStringLiteral("HTTP://192.168.1.5/up.cgi"));
    control.Start();
    EXPECT_EQ(control.Result(), -1);

    int calls = 0;
    control.setHttpEngine([&](Tovrasend& self, UploadSession&, SocketChannel&) {
        ++calls;
        EXPECT_EQ(&self, &control);
        return 1;
    });
    control.Start();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(control.Result(), 0);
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

TEST(TovrasendPanel, TargetLineNeverShowsAPassword)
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
    EXPECT_FALSE(control.startButton()->isEnabled());
    control.setLock(0);
    EXPECT_TRUE(control.startButton()->isEnabled());
}

struct DispatchCase
{
    TovrasendDispId id;
    QVariant value; // put and read back
};

TEST_F(TovrasendTest, FacadeReachesEveryMember)
{
    Tovrasend control;
    using D = TovrasendDispId;
    const DispatchCase roundTrips[] = {{D::URL, QStringLiteral("ftp://h/d")},
                                       {D::Para1, QStringLiteral("p1")},
                                       {D::MaxSize, 7},
                                       {D::Proxy, QStringLiteral("proxy:8080")},
                                       {D::ProxyAuth, QStringLiteral("a:b")},
                                       {D::Auth, QStringLiteral("u:p")},
                                       {D::Para2, QStringLiteral("p2")},
                                       {D::Para3, QStringLiteral("p3")},
                                       {D::Lock, 2},
                                       {D::Hide, 4},
                                       {D::Passive, 1},
                                       {D::AscExt, QStringLiteral("txt")},
                                       {D::TransParent, 1},
                                       {D::TextColor, QStringLiteral("#010203")},
                                       {D::BackColor, QStringLiteral("#040506")},
                                       {D::BarColor, QStringLiteral("#070809")},
                                       {D::ProxyFtp, QStringLiteral("fp")},
                                       {D::BarHeight, 9},
                                       {D::BarWidth, 90},
                                       {D::AutoStart, 0},
                                       {D::Charset, QStringLiteral("utf8")}};
    for (const DispatchCase& c : roundTrips) {
        EXPECT_EQ(control.invoke(int(c.id), InvokeKind::PropertyPut, {c.value}), InvokeStatus::Ok);
        QVariant read;
        EXPECT_EQ(control.invoke(int(c.id), InvokeKind::PropertyGet, {}, &read), InvokeStatus::Ok);
        EXPECT_EQ(read.toString(), c.value.toString()) << int(c.id);
    }

    EXPECT_EQ(control.invoke(int(D::FilePath), InvokeKind::PropertyPut, {m_file}),
              InvokeStatus::Ok);
    QVariant value;
    control.invoke(int(D::FilePath), InvokeKind::PropertyGet, {}, &value);
    EXPECT_EQ(value.toList(), QVariantList{m_file});
    control.invoke(int(D::Count), InvokeKind::PropertyGet, {}, &value);
    EXPECT_EQ(value.toInt(), 1);
    control.invoke(int(D::Size), InvokeKind::PropertyGet, {}, &value);
    EXPECT_EQ(value.toInt(), 10);
    control.invoke(int(D::Result), InvokeKind::PropertyGet, {}, &value);
    EXPECT_EQ(value.toInt(), 0);
    EXPECT_EQ(control.invoke(int(D::HTMLResult), InvokeKind::PropertyGet, {}, &value),
              InvokeStatus::Ok);
    for (D method : {D::Cancel, D::Start, D::Clear}) {
        EXPECT_EQ(control.invoke(int(method), InvokeKind::Method, {}, &value), InvokeStatus::Ok);
        EXPECT_EQ(value.toInt(), 0);
    }
    EXPECT_EQ(control.Count(), 0);
    EXPECT_EQ(control.invoke(int(D::Debug), InvokeKind::Method, {1}), InvokeStatus::Ok);
    EXPECT_EQ(control.invoke(int(D::DebugClear), InvokeKind::Method, {}), InvokeStatus::Ok);
    EXPECT_EQ(control.invoke(32, InvokeKind::Method, {}), InvokeStatus::UnknownMember);
    EXPECT_EQ(control.invoke(int(D::Count), InvokeKind::PropertyPut, {3}), InvokeStatus::UnknownMember);
}

TEST_F(TovrasendTest, PropertyBagKeysInOrder)
{
    MemoryPropertyBag bag;
    bag.set(QStringLiteral("URL"), QStringLiteral("ftp://h/"));
    bag.set(QStringLiteral("MaxSize"), 5);
    bag.set(QStringLiteral("Lock"), QStringLiteral("not a number"));
    bag.set(QStringLiteral("FilePath"), m_file);
    Tovrasend control;
    control.Load(bag);
    EXPECT_EQ(
        bag.readKeys(),
        (QStringList{"FilePath",    "URL",       "Charset",  "Para1",     "Para2",     "Para3",
                     "Proxy",       "ProxyFtp",  "AscExt",   "TextColor", "BackColor", "BarColor",
                     "ProxyAuth",   "Auth",      "MaxSize",  "Lock",      "Hide",      "Passive",
                     "TransParent", "BarHeight", "BarWidth", "AutoStart"}));
    EXPECT_EQ(control.URL(), QStringLiteral("ftp://h/"));
    EXPECT_EQ(control.MaxSize(), 5);
    EXPECT_EQ(control.Lock(), 0);
    EXPECT_EQ(control.Count(), 1);

    MemoryPropertyBag saved;
    control.Save(saved);
    ASSERT_EQ(saved.written().size(), 2);
    EXPECT_EQ(saved.written()[0].first, QStringLiteral("_cx"));
    EXPECT_EQ(saved.written()[1].first, QStringLiteral("_cy"));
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

TEST_F(TovrasendTest, DropsTakeLocalFilesOnly)
{
    Tovrasend control;
    const QPoint overList = control.listBox()->geometry().center();
    // A drop comes after the drag entered and moved over the panel, as a real drag does.
    auto drop = [&](QMimeData* data) {
        QDragEnterEvent enter(overList, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&control, &enter);
        QDragMoveEvent move(overList, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&control, &move);
        QDropEvent event(overList, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&control, &event);
        return event.isAccepted();
    };
    QMimeData text;
    text.setText(QStringLiteral("hello"));
    EXPECT_FALSE(drop(&text));
    QMimeData remote;
    remote.setUrls({QUrl(QStringLiteral("http://example.invalid/a.jpg"))});
    EXPECT_FALSE(drop(&remote));
    EXPECT_EQ(control.Count(), 0);

    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(m_file), QUrl(QStringLiteral("http://example.invalid/b"))});
    EXPECT_TRUE(drop(&files));
    EXPECT_EQ(control.Count(), 1);
    EXPECT_EQ(control.listBox()->count(), 1);
    EXPECT_TRUE(control.startButton()->isEnabled());
}

TEST_F(TovrasendTest, RightClickShowsTheAboutBox)
{
    Tovrasend control;
    QTest::mouseClick(&control, Qt::RightButton, Qt::NoModifier, QPoint(5, 300));
    ASSERT_EQ(boxTexts().size(), 1);
    EXPECT_EQ(boxTexts()[0], QStringLiteral("Tovra ActiveX Contorol|") + Tovrasend::bannerText());
    EXPECT_TRUE(boxTexts()[0].endsWith(QStringLiteral("\nVersion 1,0,101,24")));
}

} // namespace
