// The HTTP engine's pure pieces: the multipart layout and the target URL.
#include "uploader/engines/HttpEngine.h"

#include "uploader/engines/HttpMultipart.h"

#include <gtest/gtest.h>

namespace {

// The part that opens every body. It is 70 bytes long, as OneFileOfAThousandBytes asserts.
const QByteArray MagicHead =
    "----KoReTaVu20010124\r\nContent-Disposition: form-data; name=\"magic\"\r\n\r\n";

} // namespace

// No fields and one 1000-byte file. The magic part uses ten characters per number, nine digits and
// a space; here the numbers are 1, 1000, 243 and 1000. The offset 243 is 70 + 40 for the magic
// numbers, plus 128 for the file head, plus 5 for "x.jpg". The content length 1269 is 243 + 1000 +
// the 26-byte closing.
TEST(HttpMultipart, OneFileOfAThousandBytes)
{
    const auto body = HttpMultipart::plan({{}, {}, {}}, {{"x.jpg", 1000}});
    ASSERT_TRUE(body);
    EXPECT_EQ(MagicHead.size(), 70);
    EXPECT_EQ(body->magicPart(), MagicHead + "000000001 000001000 000000243 000001000 ");
    EXPECT_EQ(body->fileHead(0), "\r\n----KoReTaVu20010124\r\nContent-Disposition: form-data; "
                                 "name=\"xfile001\"; filename=\"x.jpg\"\r\n"
                                 "Content-Type: application/octet-stream\r\n\r\n");
    EXPECT_EQ(body->offset(0), 243);
    EXPECT_EQ(body->contentLength(), 1269);
    EXPECT_EQ(HttpMultipart::closing(), "\r\n----KoReTaVu20010124--\r\n");
}

// The empty second field is left out entirely, so only para1 and para3 appear.
TEST(HttpMultipart, FieldsComeBeforeTheFilesAndMoveTheirOffsets)
{
    const auto body = HttpMultipart::plan({"ab", {}, "c"}, {{"x.jpg", 1000}, {"yy.txt", 7}});
    ASSERT_TRUE(body);
    EXPECT_EQ(
        body->fieldParts(),
        "\r\n----KoReTaVu20010124\r\nContent-Disposition: form-data; name=\"para1\"\r\n\r\nab"
        "\r\n----KoReTaVu20010124\r\nContent-Disposition: form-data; name=\"para3\"\r\n\r\nc");
    // Worked from the parts: 70 for the head, 60 for six magic numbers, 74 and 73 for the two
    // field parts (72 plus the value length), and 133 for the first file head (128 plus the 5-byte
    // name).
    const qint64 first = 70 + 20 * 3 + (72 + 2) + (72 + 1) + 128 + 5;
    EXPECT_EQ(body->offset(0), first);
    // The second file starts after the first file's 1000 bytes and its own head of 128 + 6 for
    // "yy.txt".
    EXPECT_EQ(body->offset(1), first + 1000 + 128 + 6);
    EXPECT_EQ(body->contentLength(), first + 1000 + 128 + 6 + 7 + 26);
    EXPECT_TRUE(body->fileHead(1).contains("name=\"xfile002\"; filename=\"yy.txt\""));
}

// Every number has to fit nine digits. A single file of 1,000,000,000 bytes does not. Neither does
// a second file whose offset lands past 999,999,999. File counts are also limited: 999 files are
// planned and 1000 are refused.
TEST(HttpMultipart, NumbersThatDoNotFitNineDigitsAreRefused)
{
    struct Case
    {
        const char* name;
        QList<HttpMultipart::File> files;
        bool fits;
    };
    const Case cases[] = {
        {"total at the limit", {{"a", 999'999'000 - 300}}, true},
        {"total one past the limit", {{"a", 1'000'000'000}}, false},
        {"an offset past the limit", {{"a", 999'999'800}, {"b", 1}}, false},
        {"999 files", QList<HttpMultipart::File>(999, {"f", 1}), true},
        {"1000 files", QList<HttpMultipart::File>(1000, {"f", 1}), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HttpMultipart::plan({}, c.files).has_value(), c.fits) << c.name;
}

// parseTarget(url, 120) treats 120 as the default time-out. The scheme is matched regardless of
// case. The port defaults to 80 and the path to "/", and a query is kept. An empty port after
// "cam:" still gives 80, though the Host header keeps "cam:" verbatim. An empty host, a
// non-numeric port, a fourth field, a space or CRLF in the path, or a non-http scheme makes the
// target invalid.
TEST(HttpEngineTarget, UrlForms)
{
    struct Case
    {
        const char* url;
        bool valid;
        const char* host;
        int port;
        int timeout;
        const char* path;
        const char* hostHeader;
    };
    const Case cases[] = {
        {"http://cam.example", true, "cam.example", 80, 120, "/", "cam.example"},
        {"HTTP://cam.example:8080/up.cgi", true, "cam.example", 8080, 120, "/up.cgi",
         "cam.example:8080"},
        {"http://cam.example:8080:30/a/b?x=1", true, "cam.example", 8080, 30, "/a/b?x=1",
         "cam.example:8080"},
        {"http://cam:/x", true, "cam", 80, 120, "/x", "cam:"},
        {"http://:80/x", false, "", 0, 0, "", ""},
        {"http://cam:http/x", false, "", 0, 0, "", ""},
        {"http://cam:80:9:9/x", false, "", 0, 0, "", ""},
        {"http://cam/a b", false, "", 0, 0, "", ""},
        {"http://cam/a\r\nX: y", false, "", 0, 0, "", ""},
        {"ftp://cam/", false, "", 0, 0, "", ""},
    };
    for (const Case& c : cases) {
        const auto target = HttpEngine::parseTarget(c.url, 120);
        ASSERT_EQ(target.has_value(), c.valid) << c.url;
        if (!target)
            continue;
        EXPECT_EQ(target->host, c.host) << c.url;
        EXPECT_EQ(target->port, c.port) << c.url;
        EXPECT_EQ(target->timeoutSeconds, c.timeout) << c.url;
        EXPECT_EQ(target->path, c.path) << c.url;
        EXPECT_EQ(target->hostHeader, c.hostHeader) << c.url;
    }
}

// A bare proxy host inherits port 8080 and time-out 30 from the target. A proxy given as
// host:port:timeout uses its own 3128 and 5.
TEST(HttpEngineTarget, ProxyTakesPortAndTimeOutFromTheTargetWhenItGivesNone)
{
    const auto target = HttpEngine::parseTarget("http://cam.example:8080:30/up", 120);
    ASSERT_TRUE(target);
    const auto bare = HttpEngine::parseProxy("proxy.lan", *target);
    EXPECT_EQ(bare.host, "proxy.lan");
    EXPECT_EQ(bare.port, 8080);
    EXPECT_EQ(bare.timeoutSeconds, 30);
    const auto full = HttpEngine::parseProxy("proxy.lan:3128:5", *target);
    EXPECT_EQ(full.port, 3128);
    EXPECT_EQ(full.timeoutSeconds, 5);
}
