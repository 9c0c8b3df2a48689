// Fetches through the internet transfer control from a real HTTP server (one
// per test process), for the bytes of a Shift-JIS command file, the request's
// headers, every way a fetch fails, and the event loop while it waits.
#include "station/remote/Inet.h"

#include "tests/support/TestFiles.h"
#include "tests/support/ftp/FtpServerProcess.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// "表示コマンド" in Shift-JIS (表 ends in 0x5C, the byte a text decoder
// mistakes for a backslash), a half-width katakana, CR LF, then every byte
// from 0x80 up.
QByteArray commandFileBytes()
{
    QByteArray bytes("\x95\x5C\x8E\xA6\x83\x52\x83\x7D\x83\x93\x83\x68,1,\xB1\r\n");
    // The loop runs 128 times, 0x80 through 0xFF inclusive, so each high byte that a decoder could
    // alter appears exactly once.
    for (int byte = 0x80; byte <= 0xFF; ++byte)
        bytes.append(char(byte));
    // append returns the array itself, so the closing CR LF belongs to what is returned: the
    // record, then 128 bytes, then 2.
    return bytes.append("\r\n");
}

// The server and its document root, for every test of the process.
class FetchServer : public ::testing::Environment
{
public:
    // Runs once before any test of the process. s_instance and m_dir must be set before the server
    // starts, because transcriptPath() in its arguments reads both.
    void SetUp() override
    {
        // Loopback fetches: a proxy of the machine must not take them.
        qputenv("NO_PROXY", "*");
        s_instance = this;
        m_dir = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(m_dir->isValid());
        // The server serves this directory, so /command.txt answers with exactly these bytes.
        ASSERT_TRUE(writeFile(m_dir->filePath(QStringLiteral("command.txt")), commandFileBytes()));
        m_server = std::make_unique<FtpServerProcess>();
        // The script gets the document root and the transcript path as its two arguments; the
        // streamed text explains a failed start.
        ASSERT_TRUE(m_server->start(QStringLiteral("http/fetch_httpd.py"),
                                    {m_dir->path(), transcriptPath()}))
            << m_server->error().toStdString();
    }

    // The server goes before the directory it serves from and writes its transcript into.
    void TearDown() override
    {
        s_instance = nullptr;
        m_server.reset();
        m_dir.reset();
    }

    static QString url(const QString& tail)
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(s_instance->m_server->port()).arg(tail);
    }

    static QString transcriptPath() { return s_instance->m_dir->filePath("transcript"); }

private:
    // Static, so the capture-less case functions can reach the running server.
    static inline FetchServer* s_instance = nullptr;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<FtpServerProcess> m_server;
};

// gtest takes ownership of the environment; the variable only makes the registration run during
// static initialisation.
[[maybe_unused]] auto* const g_server = ::testing::AddGlobalTestEnvironment(new FetchServer);

// A loopback port nobody listens on.
int closedPort()
{
    // Binding to port 0 lets the kernel choose a free loopback port; once the socket is closed
    // nothing listens there, so a connect to it is refused.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    // sin_port is in network byte order; ntohs turns it into the number put in the URL.
    return ntohs(address.sin_port);
}

// A fetch that must succeed. url is a function so that it runs inside the test, after the
// environment has started the server and its port is known.
struct GoodCase
{
    const char* name;
    QString (*url)();
};

// Lets gtest print a case by its name in failure messages instead of its raw bytes.
void PrintTo(const GoodCase& c, std::ostream* out)
{
    *out << c.name;
}

class InetFetchTest : public ::testing::TestWithParam<GoodCase>
{};

TEST_P(InetFetchTest, ReturnsTheFileByteForByte)
{
    Inet inet;
    // A failure first: its text must not outlive the next success.
    EXPECT_TRUE(inet.OpenURL(FetchServer::url(QStringLiteral("/status/404"))).isEmpty());
    // ASSERT, so the later empty lastError() proves the success cleared it rather than that it was
    // never set.
    ASSERT_FALSE(inet.lastError().isEmpty());

    const QByteArray body = inet.OpenURL(GetParam().url());

    EXPECT_EQ(body, commandFileBytes());
    EXPECT_EQ(inet.lastError(), QString());
    // After return the fetch no longer counts as in progress.
    EXPECT_FALSE(inet.isBusy());
}

const GoodCase kGoodCases[] = {
    {"Direct", [] { return FetchServer::url(QStringLiteral("/command.txt")); }},
    {"Redirected",
     [] {
         // The target is an absolute URL on the same server; the next case gives only a path,
         // which must be resolved against the redirecting URL.
         return FetchServer::url(QStringLiteral("/redirect?to=") +
                                 FetchServer::url(QStringLiteral("/command.txt")));
     }},
    {"RedirectedRelative",
     [] { return FetchServer::url(QStringLiteral("/redirect?to=/command.txt")); }},
};

// Names each test after its case, as in Inet/InetFetchTest.Direct; gtest needs the names unique
// and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Inet, InetFetchTest, ::testing::ValuesIn(kGoodCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct FailureCase
{
    const char* name;
    QString (*url)();
    // What lastError() must contain; empty: any text (a name look-up ends in
    // curl's text or in the time-out, depending on the machine's resolver).
    const char* error;
};

void PrintTo(const FailureCase& c, std::ostream* out)
{
    *out << c.name;
}

class InetFailureTest : public ::testing::TestWithParam<FailureCase>
{};

// The time-out set on Inet in the failure tests; NeverAnswers expects this very number in the
// message.
constexpr int kTestTimeoutMs = 1000;
// Slack for scheduling, so every failure case must end in under 1000 + 500 = 1500 ms.
constexpr int kMarginMs = 500;

TEST_P(InetFailureTest, ReturnsEmptyWithTheReasonWithinTheTimeout)
{
    Inet inet;
    inet.setTimeout(kTestTimeoutMs);
    QElapsedTimer clock;
    clock.start();

    const QByteArray body = inet.OpenURL(GetParam().url());

    EXPECT_LT(clock.elapsed(), kTestTimeoutMs + kMarginMs);
    EXPECT_TRUE(body.isEmpty()) << body.left(80).toStdString();
    EXPECT_FALSE(inet.lastError().isEmpty());
    // contains() with an empty string is always true, so UnknownHost passes with any text.
    EXPECT_TRUE(inet.lastError().contains(QLatin1String(GetParam().error)))
        << inet.lastError().toStdString();
    EXPECT_FALSE(inet.isBusy());
}

// The file scheme must be refused both when asked for directly and when reached through a
// redirect; the two over-cap cases differ in whether the server sends a length up front.
const FailureCase kFailureCases[] = {
    {"NotFound", [] { return FetchServer::url(QStringLiteral("/status/404")); }, "HTTP 404"},
    {"ServerError", [] { return FetchServer::url(QStringLiteral("/status/500")); }, "HTTP 500"},
    {"RedirectWithoutLocation", [] { return FetchServer::url(QStringLiteral("/status/300")); },
     "HTTP 300"},
    {"RedirectLoop", [] { return FetchServer::url(QStringLiteral("/loop")); }, "(3) redirects"},
    {"ConnectionRefused",
     [] { return QStringLiteral("http://127.0.0.1:%1/command.txt").arg(closedPort()); },
     "Failed to connect"},
    {"UnknownHost", [] { return QStringLiteral("http://no-such-host.invalid/command.txt"); }, ""},
    {"NeverAnswers", [] { return FetchServer::url(QStringLiteral("/silent")); },
     "time-out after 1000 ms"},
    {"BodyOverCapWithLength", [] { return FetchServer::url(QStringLiteral("/big")); },
     "body larger than"},
    {"BodyOverCapWithoutLength", [] { return FetchServer::url(QStringLiteral("/big-unsized")); },
     "body larger than"},
    {"FileScheme", [] { return QStringLiteral("file:///etc/passwd"); }, "\"file\" not supported"},
    {"RedirectToFileScheme",
     [] { return FetchServer::url(QStringLiteral("/redirect?to=file:///etc/passwd")); },
     "\"file\" not supported"},
};

INSTANTIATE_TEST_SUITE_P(Inet, InetFailureTest, ::testing::ValuesIn(kFailureCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(InetTest, AsksCachesForAFreshCopy)
{
    Inet inet;
    // ?fresh makes this request line unique in the transcript, which holds every request of the
    // process.
    ASSERT_FALSE(inet.OpenURL(FetchServer::url(QStringLiteral("/command.txt?fresh"))).isEmpty())
        << inet.lastError().toStdString();

    const QByteArray transcript = readFile(FetchServer::transcriptPath());
    // The trailing space ties the match to the request line's path, so a longer path with the same
    // prefix does not match.
    const qsizetype start = transcript.indexOf("GET /command.txt?fresh ");
    ASSERT_GE(start, 0) << transcript.toStdString();
    // Takes the request line through the last header: indexOf finds the blank line and +2 keeps
    // its first CR LF, so every header, the last included, ends in CR LF as the checks below
    // require.
    const QByteArray head =
        transcript.mid(start, transcript.indexOf("\r\n\r\n", start) + 2 - start);
    EXPECT_TRUE(head.contains("\r\nCache-Control: no-cache\r\n")) << head.toStdString();
    EXPECT_TRUE(head.contains("\r\nPragma: no-cache\r\n")) << head.toStdString();
    EXPECT_TRUE(head.contains("\r\nUser-Agent: HalvexV3/" HALVEX_VERSION "\r\n"))
        << head.toStdString();
}

TEST(InetTest, KeepsTheEventLoopRunningAndRefusesToReenter)
{
    Inet inet;
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
    // Ticks every 20 ms; if the loop keeps running through the slow fetch, that gives about 30
    // ticks, and at least 10 are required.
    ticker.start(20);

    bool busyInside = false;
    QByteArray innerBody = "not called";
    QString innerError;
    qint64 innerMs = -1;
    // Fires 50 ms into the slow fetch, from inside the outer OpenURL's event loop, to try a second
    // fetch on the same Inet.
    QTimer::singleShot(50, [&] {
        busyInside = inet.isBusy();
        QElapsedTimer clock;
        clock.start();
        innerBody = inet.OpenURL(FetchServer::url(QStringLiteral("/command.txt")));
        innerMs = clock.elapsed();
        innerError = inet.lastError();
    });

    // The slow path holds the answer back long enough for the ticker and the single shot to run
    // while the fetch waits.
    const QByteArray body = inet.OpenURL(FetchServer::url(QStringLiteral("/slow/600/command.txt")));

    EXPECT_EQ(body, commandFileBytes());
    EXPECT_EQ(inet.lastError(), QString());
    EXPECT_GE(ticks, 10);
    EXPECT_TRUE(busyInside);
    EXPECT_TRUE(innerBody.isEmpty());
    // innerMs starts at -1, so 0 or more proves the inner call ran; under 20 ms shows it refused
    // at once instead of waiting for the outer fetch.
    EXPECT_GE(innerMs, 0);
    EXPECT_LT(innerMs, 20);
    EXPECT_FALSE(innerError.isEmpty());
}

} // namespace
