// The station under a service manager: it says ready once its start-up is
// done, and feeds the watchdog while its live chain moves on, and only then.
// The manager is a datagram socket the test reads, as NOTIFY_SOCKET names it.
#include "tests/support/SampleSettings.h"
#include "tests/support/StationProcess.h"
#include "tests/support/ftp/FtpServerProcess.h"

#include <QDir>
#include <QElapsedTimer>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// What a service manager hears on its notification socket, each message with
// its time of arrival: read as it comes while the test's event loop runs.
class NotifySocket
{
public:
    struct Message
    {
        qint64 atMs;
        QByteArray text;
    };

    explicit NotifySocket(const QString& path) : m_path(QFile::encodeName(path))
    {
        m_clock.start();
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (m_path.size() >= qsizetype(sizeof(address.sun_path)))
            return;
        std::memcpy(address.sun_path, m_path.constData(), size_t(m_path.size()));
        m_fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (m_fd >= 0 && ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ::close(m_fd);
            m_fd = -1;
        }
        if (m_fd >= 0) {
            m_notifier = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Read);
            QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [this] { messages(); });
        }
    }
    ~NotifySocket()
    {
        m_notifier.reset();
        if (m_fd >= 0)
            ::close(m_fd);
    }
    NotifySocket(const NotifySocket&) = delete;
    NotifySocket& operator=(const NotifySocket&) = delete;

    bool isOpen() const { return m_fd >= 0; }
    qint64 now() const { return m_clock.elapsed(); }

    const QList<Message>& messages()
    {
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
            if (n < 0)
                break;
            m_messages.append({m_clock.elapsed(), QByteArray(buffer, int(n))});
        }
        return m_messages;
    }

    // Messages that carry `field` ("READY=1", "WATCHDOG=1") as one of their
    // lines, arrived at or after fromMs.
    int count(const QByteArray& field, qint64 fromMs = 0)
    {
        int n = 0;
        for (const Message& message : messages()) {
            if (message.atMs >= fromMs && message.text.split('\n').contains(field))
                ++n;
        }
        return n;
    }

private:
    QByteArray m_path;
    int m_fd = -1;
    QElapsedTimer m_clock;
    QList<Message> m_messages;
    std::unique_ptr<QSocketNotifier> m_notifier;
};

QProcessEnvironment managedEnvironment(const QString& socket, qint64 watchdogUsec)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("JOURNAL_STREAM"));
    environment.remove(QStringLiteral("WATCHDOG_PID"));
    environment.insert(QStringLiteral("NOTIFY_SOCKET"), socket);
    if (watchdogUsec > 0)
        environment.insert(QStringLiteral("WATCHDOG_USEC"), QString::number(watchdogUsec));
    else
        environment.remove(QStringLiteral("WATCHDOG_USEC"));
    return environment;
}

struct ServerSetup
{
    // Empty: the station does not upload (live off).
    QString script;
    QStringList arguments;
    int timeoutSeconds = 10;
};

// Starts the FTP server of `setup` (if any) and writes an internet station at
// `periodMs` that publishes to it.
bool prepareStation(const QString& data, const QString& ftpRoot, const ServerSetup& setup,
                    int periodMs, FtpServerProcess& server, QString* error)
{
    QString address;
    if (!setup.script.isEmpty()) {
        if (!QDir(ftpRoot).mkpath(QStringLiteral("halvex2")) ||
            !server.start(setup.script, setup.arguments)) {
            *error = server.error();
            return false;
        }
        address = QStringLiteral("127.0.0.1:%1:%2").arg(server.port()).arg(setup.timeoutSeconds);
    }
    UploadSettings upload = SampleSettings::station(data, address);
    upload.Cycle_Time2 = QString::number(periodMs);
    return SampleSettings::writeInternetStation(data, upload);
}

// Ready once, after the start-up; fed every second while the chain moves,
// idle or live, and while uploads fail within their bounds; nothing to feed
// without a watchdog. The status line follows live and the faults. Closed by
// SIGTERM, the station says that it stops.
TEST(StationService, ReadyOnceThenFedWhileTheChainMoves)
{
    struct Case
    {
        const char* name;
        bool live;
        qint64 watchdogUsec;
        int minFeedsIn5s;
        int maxFeedsIn5s;
        bool serverDown;
        // What the status line says at READY=1, and later (or nothing).
        const char* readyStatus;
        const char* laterStatus;
    };
    const Case cases[] = {
        {"idle, fed every schedule tick", false, 30'000'000, 3, 7, false, "STATUS=live off",
         nullptr},
        {"live at 1 s, fed every period", true, 30'000'000, 3, 12, false,
         "STATUS=live on, period 1000 ms", nullptr},
        {"live, every upload refused", true, 30'000'000, 3, 12, true,
         "STATUS=live on, period 1000 ms", "STATUS=live on, period 1000 ms; uploads failing"},
        {"no watchdog asked for", false, 0, 0, 0, false, "STATUS=live off", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir data;
        QTemporaryDir ftpRoot;
        QTemporaryDir runtime;
        FtpServerProcess server;
        QString error;
        const ServerSetup setup{QStringLiteral("pyftpd_launcher.py"),
                                {QStringLiteral("--root"), ftpRoot.path(), QStringLiteral("--user"),
                                 QStringLiteral("cam:secret")}};
        ASSERT_TRUE(prepareStation(data.path(), ftpRoot.path(), setup, 1000, server, &error))
            << error.toStdString();
        if (c.serverDown)
            server.kill();
        const QString socketPath = runtime.filePath(QStringLiteral("notify"));
        NotifySocket manager(socketPath);
        ASSERT_TRUE(manager.isOpen());

        StationProcess station{QStringLiteral(HALVEX_STATION_PATH)};
        QStringList arguments{QStringLiteral("--data-dir"), data.path()};
        if (c.live)
            arguments << QStringLiteral("--live");
        ASSERT_TRUE(station.start(arguments, managedEnvironment(socketPath, c.watchdogUsec)));
        ASSERT_TRUE(QTest::qWaitFor([&] { return manager.count("READY=1") > 0; }, 30000))
            << station.log().toStdString();
        // Ready comes after the start-up, live switched on when asked for.
        EXPECT_TRUE(station.waitForLog(QStringLiteral("station ready without windows"), 5000))
            << station.log().toStdString();
        if (c.live) {
            EXPECT_TRUE(station.log().contains(QLatin1String("live on")))
                << station.log().toStdString();
        }
        const qint64 readyAt = manager.now();
        QTest::qWait(5000);
        const int feeds = manager.count("WATCHDOG=1", readyAt);
        EXPECT_GE(feeds, c.minFeedsIn5s);
        EXPECT_LE(feeds, c.maxFeedsIn5s);
        EXPECT_EQ(manager.count("READY=1"), 1);
        EXPECT_EQ(manager.count(c.readyStatus), 1);
        if (c.laterStatus) {
            EXPECT_EQ(manager.count(c.laterStatus), 1) << station.log().toStdString();
        }
        if (c.live && !c.serverDown) {
            EXPECT_GE(station.log().count(QLatin1String("/l*.jpg: result 0 ")), 3)
                << station.log().toStdString();
        }

        ::kill(pid_t(station.process().processId()), SIGTERM);
        ASSERT_TRUE(station.process().waitForFinished(20000));
        EXPECT_EQ(station.process().exitCode(), 0);
        EXPECT_EQ(manager.count("STOPPING=1"), 1) << station.log().toStdString();
    }
}

// A transfer that hangs on a server that never answers holds the chain
// within its time-out of 60 s: the feeds stop with the shot, so a watchdog
// shorter than the station's own bounds would restart it.
TEST(StationService, NoFeedWhileTheChainIsStuck)
{
    QTemporaryDir data;
    QTemporaryDir ftpRoot;
    QTemporaryDir runtime;
    FtpServerProcess server;
    QString error;
    const ServerSetup setup{QStringLiteral("scripted_ftpd.py"),
                            {QStringLiteral("no_greeting"), runtime.filePath("transcript.txt")},
                            60};
    ASSERT_TRUE(prepareStation(data.path(), ftpRoot.path(), setup, 1000, server, &error))
        << error.toStdString();
    const QString socketPath = runtime.filePath(QStringLiteral("notify"));
    NotifySocket manager(socketPath);
    ASSERT_TRUE(manager.isOpen());

    StationProcess station{QStringLiteral(HALVEX_STATION_PATH)};
    ASSERT_TRUE(station.start({QStringLiteral("--data-dir"), data.path(), QStringLiteral("--live")},
                              managedEnvironment(socketPath, 30'000'000)));
    ASSERT_TRUE(station.waitForLog(QStringLiteral("shot: "), 30000)) << station.log().toStdString();
    const qint64 shotSeenAt = manager.now();
    // The manager hears the station, and the station knows of the watchdog.
    EXPECT_EQ(manager.count("READY=1"), 1);
    EXPECT_TRUE(station.log().contains(QLatin1String("service manager: ready, watchdog 30 s")))
        << station.log().toStdString();
    QTest::qWait(8000);
    // A feed sent just before the shot may be read just after its line.
    EXPECT_EQ(manager.count("WATCHDOG=1", shotSeenAt + 500), 0) << station.log().toStdString();
    EXPECT_FALSE(station.log().contains(QLatin1String("/l*.jpg: result")))
        << "the transfer was to hang for its whole time-out\n"
        << station.log().toStdString();
    station.process().kill();
    EXPECT_TRUE(station.process().waitForFinished(10000));
}

} // namespace
