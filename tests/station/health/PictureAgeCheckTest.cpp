// The age of a published file by the web server's own clock, from a HEAD
// request to a real HTTP server.
#include "station/health/PictureAgeCheck.h"

#include "tests/support/ftp/FtpServerProcess.h"

#include <QDateTime>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// The result is true only when the file opened and every byte was written.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

TEST(PictureAgeCheck, TellsTheAgeOfAFileByTheServersClock)
{
    // This keeps requests to the local server from going through any proxy named in the
    // environment.
    qputenv("NO_PROXY", "*");
    QTemporaryDir root;
    ASSERT_TRUE(writeFile(root.filePath(QStringLiteral("old.jpg")), "jpeg"));
    QFile old(root.filePath(QStringLiteral("old.jpg")));
    ASSERT_TRUE(old.open(QIODevice::ReadWrite));
    // Setting the modification time an hour back makes the server report this file as about 3600 s
    // old, while new.jpg is about 0 s old.
    ASSERT_TRUE(old.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-3600),
                                QFileDevice::FileModificationTime));
    old.close();
    ASSERT_TRUE(writeFile(root.filePath(QStringLiteral("new.jpg")), "jpeg"));
    FtpServerProcess web;
    // The server serves root and records each request it gets in the transcript file, which is
    // checked at the end.
    ASSERT_TRUE(web.start(QStringLiteral("http/fetch_httpd.py"),
                          {root.path(), root.filePath(QStringLiteral("transcript"))}))
        << web.error().toStdString();
    const auto url = [&](const char* name) {
        return QStringLiteral("http://127.0.0.1:%1/%2").arg(web.port()).arg(QLatin1String(name));
    };

    PictureAgeCheck check;
    QSignalSpy aged(&check, &PictureAgeCheck::aged);
    QSignalSpy failed(&check, &PictureAgeCheck::failed);
    const struct
    {
        const char* name;
        qint64 age; // -1: no age
        const char* reason;
    } cases[] = {{"old.jpg", 3600, ""}, {"new.jpg", 0, ""}, {"missing.jpg", -1, "HTTP 404"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        aged.clear();
        failed.clear();
        check.check(url(c.name));
        // The first check is still in flight, so the check on the next line is ignored, and each
        // case expects exactly one signal.
        EXPECT_TRUE(check.isBusy());
        check.check(url("new.jpg")); // one at a time: this one is dropped
        // The extra second lets a check that runs into its own timeout still report before this
        // wait gives up.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !aged.isEmpty() || !failed.isEmpty(); },
                                    PictureAgeCheck::TimeoutMs + 1000));
        if (c.age >= 0) {
            ASSERT_EQ(aged.size(), 1);
            // The signal's second argument is the age in seconds. The 5 s tolerance absorbs clock
            // differences and the time the test itself takes.
            EXPECT_NEAR(aged.first().at(1).toLongLong(), c.age, 5);
        } else {
            ASSERT_EQ(failed.size(), 1);
            EXPECT_EQ(failed.first().at(1).toString(), QLatin1String(c.reason));
        }
    }
    QFile transcript(root.filePath(QStringLiteral("transcript")));
    ASSERT_TRUE(transcript.open(QIODevice::ReadOnly));
    const QByteArray requests = transcript.readAll();
    EXPECT_TRUE(requests.contains("HEAD /old.jpg")) << requests.toStdString();
    // The age comes from the response headers alone, so no GET may appear in the transcript.
    EXPECT_FALSE(requests.contains("GET ")) << "only the head is asked for";
}

} // namespace
