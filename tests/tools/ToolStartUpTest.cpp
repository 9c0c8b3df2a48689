// The command-line tools as a user starts them on a server: no display, no
// XDG_RUNTIME_DIR, no Qt platform chosen. They print their own lines only,
// and tovrasend loads Qt's GUI libraries only for its panel.
#include "tests/support/SimulatorProcess.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Starts from the test's own environment and removes only the four variables that give Qt a
// display, a runtime directory or a chosen platform. Everything else is kept, so the tools still
// find their paths and libraries.
QProcessEnvironment headlessEnvironment()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR", "QT_QPA_PLATFORM"})
        environment.remove(QLatin1String(name));
    return environment;
}

// The default argument builds a fresh headless environment on each call. Closing the write channel
// right after start() gives the tool end-of-file on standard input, so no tool can sit waiting for
// typed input until the 30 s limit.
void startHeadless(QProcess& process, const QString& program, const QStringList& arguments,
                   const QProcessEnvironment& environment = headlessEnvironment())
{
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    process.closeWriteChannel();
}

// The lines Qt itself writes on start-up, which tell a user nothing.
QStringList qtNoise(const QString& standardError)
{
    // Built once and shared by every call. The ^ binds only to the first group, so a line counts
    // as noise if it starts with a Qt class name and a colon, with "qt.", or with the plugin
    // notice. It also counts if it contains XDG_RUNTIME_DIR or propagateSizeHints anywhere. For
    // example, "QStandardPaths: XDG_RUNTIME_DIR not set" matches twice over.
    static const QRegularExpression noise(
        QStringLiteral("^(Q[A-Za-z]+::?|qt\\.|This plugin does not support)|XDG_RUNTIME_DIR|"
                       "propagateSizeHints"));
    QStringList lines;
    // The matching lines are returned rather than a flag, so a failed EXPECT_EQ against an empty
    // list prints exactly the offending lines. The empty piece after a final newline never
    // matches.
    for (const QString& line : standardError.split(QLatin1Char('\n'))) {
        if (noise.match(line).hasMatch())
            lines << line;
    }
    return lines;
}

// A TCP port on the loopback that takes connections and never answers, so an
// upload stays in its first wait until it is cancelled.
class SilentServer
{
public:
    // The zeroed address leaves port 0, so bind() takes a free port and getsockname() reads back
    // which one. If any step fails, m_port stays 0. SOCK_CLOEXEC keeps the listening socket out of
    // the tool processes started later. Nothing ever calls accept(): a client's connection
    // completes in the kernel's backlog of 4 and then gets no reply.
    SilentServer()
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(m_fd, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
            ::listen(m_fd, 4) == 0 &&
            ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            m_port = ntohs(address.sin_port);
    }
    ~SilentServer() { ::close(m_fd); }
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;

    int port() const { return m_port; }
    // True once a client's connection waits in the queue.
    bool waitForClient(int milliseconds) const
    {
        // On a listening socket, POLLIN means a connection is waiting in the backlog. Since it is
        // never accepted, the socket stays ready. A timeout (0) or an error (-1) both give false.
        pollfd ready{m_fd, POLLIN, 0};
        return ::poll(&ready, 1, milliseconds) == 1;
    }

private:
    int m_fd = -1;
    int m_port = 0;
};

// Each mapped segment of a library is its own line in /proc/<pid>/maps, so the same path repeats
// and is kept once. Only the text from "libQt6" on is kept, which drops the directory. "(no maps)"
// contains none of the names, so a missing process fails the libQt6Core check with that text
// shown.
QString mappedQtLibraries(qint64 pid)
{
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    if (!maps.open(QIODevice::ReadOnly))
        return QStringLiteral("(no maps)");
    QStringList names;
    for (const QByteArray& line : maps.readAll().split('\n')) {
        const qsizetype at = line.indexOf("libQt6");
        if (at >= 0) {
            const QString name = QString::fromUtf8(line.mid(at));
            if (!names.contains(name))
                names << name;
        }
    }
    return names.join(QLatin1Char(' '));
}

TEST(ToolStartUp, UsualCommandsPrintNoQtNoise)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString file = home.filePath(QStringLiteral("point.txt"));
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("\"key=\",\"value\"\r\n");
    }
    SimulatorProcess simulator;
    QString error;
    ASSERT_TRUE(simulator.start(&error, 4)) << error.toStdString();
    // A port that was just closed again: the upload fails at once.
    const int closedPort = SilentServer().port();
    // SilentServer() is a temporary destroyed at the end of the previous statement, so by now its
    // socket is closed. tovrasend's connection to that port is refused instead of hanging.
    const QString refused = QStringLiteral("ftp://127.0.0.1:%1:5/").arg(closedPort);

    struct Case
    {
        const char* name;
        QString program;
        QStringList arguments;
    };
    // seed must come before show in the array, as the cases run in order and show reads the files
    // seed writes into the not yet existing data directory.
    const QString settings = QStringLiteral(HALVEX_SETTINGS_TOOL);
    const QString data = home.filePath(QStringLiteral("station"));
    const Case cases[] = {
        {"tovrasend help", QStringLiteral(TOVRASEND_PATH), {QStringLiteral("--help")}},
        {"tovrasend upload", QStringLiteral(TOVRASEND_PATH), {QStringLiteral("-v"), refused, file}},
        {"viscactl help", QStringLiteral(VISCACTL_PATH), {QStringLiteral("--help")}},
        {"viscactl command",
         QStringLiteral(VISCACTL_PATH),
         {QStringLiteral("--port"), QStringLiteral("4"), QStringLiteral("home")}},
        {"visca-sim help", QStringLiteral(VISCA_SIM_PATH), {QStringLiteral("--help")}},
        {"halvex-settings seed",
         settings,
         {QStringLiteral("--data-dir"), data, QStringLiteral("seed")}},
        {"halvex-settings show",
         settings,
         {QStringLiteral("--data-dir"), data, QStringLiteral("show")}},
    };
    // Only Qt's start-up lines are checked. A tool's own error output, such as the refused upload,
    // is allowed. ASSERT on the 30 s wait stops the whole test at the first tool that hangs.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QProcess process;
        startHeadless(process, c.program, c.arguments);
        ASSERT_TRUE(process.waitForFinished(30000));
        const QString standardError = QString::fromUtf8(process.readAllStandardError());
        EXPECT_EQ(qtNoise(standardError), QStringList()) << standardError.toStdString();
    }
}

// A plain upload runs on Qt Core; only --panel brings in the widgets (on the
// offscreen platform here, as there is no display).
TEST(ToolStartUp, TovrasendLoadsWidgetsOnlyForItsPanel)
{
    QTemporaryDir home;
    const QString file = home.filePath(QStringLiteral("point.txt"));
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("1");
    }
    struct Case
    {
        const char* name;
        bool panel;
    };
    // Each case gets its own SilentServer, so the upload in one case cannot reach the other's
    // port.
    const Case cases[] = {{"plain", false}, {"panel", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SilentServer server;
        ASSERT_NE(server.port(), 0);
        QStringList arguments{QStringLiteral("ftp://127.0.0.1:%1:30/").arg(server.port()), file};
        QProcessEnvironment environment = headlessEnvironment();
        if (c.panel) {
            arguments.prepend(QStringLiteral("--panel"));
            // Only the panel run chooses a platform, offscreen, as the display variables stay
            // removed. The plain run keeps QT_QPA_PLATFORM unset, as a user's server would.
            environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        }
        QProcess process;
        startHeadless(process, QStringLiteral(TOVRASEND_PATH), arguments, environment);
        ASSERT_TRUE(process.waitForStarted(10000));
        // The maps are read only after the tool has connected, so they show the process during its
        // wait for the server's first reply rather than mid-start.
        ASSERT_TRUE(server.waitForClient(20000));

        const QString libraries = mappedQtLibraries(process.processId());
        EXPECT_TRUE(libraries.contains(QLatin1String("libQt6Core"))) << libraries.toStdString();
        EXPECT_EQ(libraries.contains(QLatin1String("libQt6Gui")), c.panel)
            << libraries.toStdString();
        EXPECT_EQ(libraries.contains(QLatin1String("libQt6Widgets")), c.panel)
            << libraries.toStdString();

        // SIGTERM cancels as the Cancel button does.
        ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
        // Exit code 2 is what the cancel by SIGTERM must give. Standard error is checked for Qt
        // noise here too, including anything the offscreen platform prints in the panel case.
        ASSERT_TRUE(process.waitForFinished(10000));
        const QString standardError = QString::fromUtf8(process.readAllStandardError());
        EXPECT_EQ(process.exitCode(), 2) << standardError.toStdString();
        EXPECT_EQ(qtNoise(standardError), QStringList()) << standardError.toStdString();
    }
}

} // namespace
