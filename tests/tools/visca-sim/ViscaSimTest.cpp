// The camera simulator as a process on its own pseudo-terminal, and the
// serial control talking to it.
#include "serial/Varro6.h"
#include "tests/serial/SerialTestSupport.h"

#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Fixed at build time by the VISCA_SIM_PATH macro; every Simulator and the bad-option test launch
// this executable.
const QString SimulatorPath = QStringLiteral(VISCA_SIM_PATH);

// Starts the simulator and opens its terminal the way a test's far end would.
class Simulator
{
public:
    // Adds --stdin-exit so that stop() can end the process by closing its standard input, then
    // takes the first line the simulator prints as the path of its terminal.
    explicit Simulator(const QStringList& arguments)
    {
        m_process.start(SimulatorPath, arguments + QStringList{QStringLiteral("--stdin-exit")});
        // If it does not start or print within 5 s, m_path stays empty, which the tests assert
        // against before using it.
        if (!m_process.waitForStarted(5000) || !m_process.waitForReadyRead(5000))
            return;
        m_path = QString::fromLocal8Bit(m_process.readLine().trimmed());
    }
    ~Simulator()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        stop();
    }

    QString path() const { return m_path; }

    bool openLine()
    {
        // Non-blocking, so receive() waits with poll; the raw mode set below passes every byte
        // unchanged, with no echo or line handling.
        m_fd = ::open(m_path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (m_fd < 0)
            return false;
        termios tio{};
        ::tcgetattr(m_fd, &tio);
        ::cfmakeraw(&tio);
        return ::tcsetattr(m_fd, TCSANOW, &tio) == 0;
    }

    bool send(const QByteArray& hex) const
    {
        // Takes hex text, not raw bytes: "883001FF" is written as the four bytes 88 30 01 FF. Any
        // short or failed write returns false.
        const QByteArray bytes = QByteArray::fromHex(hex);
        return ::write(m_fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    }

    // Reads until `count` bytes came or the bound passed; upper-case hex.
    QByteArray receive(int count, int timeoutMs = 5000) const
    {
        QByteArray got;
        QDeadlineTimer deadline(timeoutMs);
        while (got.size() < count && !deadline.hasExpired()) {
            pollfd pfd{m_fd, POLLIN, 0};
            // Waits at most the time left on the deadline, but at least 1 ms; a timeout or poll
            // error only goes back to the deadline check.
            if (::poll(&pfd, 1, int(std::max<qint64>(1, deadline.remainingTime()))) <= 0)
                continue;
            char buffer[256];
            // One read can bring more than count bytes, so the result may be longer than asked,
            // and an exact comparison then fails.
            const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
            if (n > 0)
                got.append(buffer, n);
        }
        return got.toHex().toUpper();
    }

    // Ends the simulator by closing its standard input; returns its log.
    QByteArray stop()
    {
        // A running process is asked to end by closing its stdin; if it has not finished within 5
        // s it is killed and waited for again.
        if (m_process.state() != QProcess::NotRunning) {
            m_process.closeWriteChannel();
            if (!m_process.waitForFinished(5000))
                m_process.kill();
            m_process.waitForFinished(5000);
        }
        // stderr is appended on each call, so a second stop() from the destructor keeps the
        // earlier log.
        m_log += m_process.readAllStandardError();
        return m_log;
    }

    QProcess& process() { return m_process; }

private:
    QProcess m_process;
    QString m_path;
    QByteArray m_log;
    int m_fd = -1;
};

// One parameter: the simulator's extra options, the bytes written, and every byte that must come
// back, both given as hex.
struct ExchangeCase
{
    const char* name;
    QStringList arguments;
    const char* sent;     // hex
    const char* expected; // hex of every byte that comes back
};

// gtest prints a parameter with this in failure messages, so a failing case is shown by its name
// alone.
void PrintTo(const ExchangeCase& c, std::ostream* os)
{
    *os << c.name;
}

class ViscaSimExchange : public ::testing::TestWithParam<ExchangeCase>
{};

} // namespace

TEST_P(ViscaSimExchange, AnswersAsTheCameraWould)
{
    const ExchangeCase& c = GetParam();
    Simulator sim(c.arguments);
    ASSERT_FALSE(sim.path().isEmpty());
    ASSERT_TRUE(sim.openLine());
    ASSERT_TRUE(sim.send(c.sent));
    const QByteArray expected(c.expected);
    // The hex length halves to a byte count: "9041FF9051FF" has 12 characters, so receive waits
    // for 6 bytes.
    EXPECT_EQ(sim.receive(int(expected.size() / 2)), expected);
}

// The last argument names each instantiation after its case; adjacent literals, as in
// HomeThenPanTiltInquiry, join into one hex string.
INSTANTIATE_TEST_SUITE_P(
    Packets, ViscaSimExchange,
    ::testing::Values(
        ExchangeCase{"AddressSet", {}, "883001FF", "883002FF"},
        ExchangeCase{"AddressSetTwoCameras", {"--chain", "2"}, "883001FF", "883003FF"},
        ExchangeCase{"IfClear", {}, "88010001FF", "88010001FF"},
        ExchangeCase{"HomeThenPanTiltInquiry",
                     {},
                     "81010604FF81090612FF",
                     "9041FF9051FF"
                     "9050"
                     "0000000000000000"
                     "FF"},
        ExchangeCase{"AbsolutePositionIsReported",
                     {},
                     "8101060210100F0C09000F0E0D04FF81090612FF",
                     "9041FF9051FF90500F0C09000F0E0D04FF"},
        ExchangeCase{"PowerOffThenInquiry", {}, "8101040003FF81090400FF", "9041FF9051FF905003FF"},
        ExchangeCase{"AeBrightMode", {}, "810104390DFF81090439FF", "9041FF9051FF90500DFF"},
        ExchangeCase{"ZoomG20",
                     {"--model", "G20"},
                     "8101044704000000FF81090447FF",
                     "9041FF9051FF905004000000FF"},
        ExchangeCase{"ZoomBeyondD30Range", {}, "8101044704000000FF", "906002FF"},
        ExchangeCase{"Address7", {"--address", "7"}, "87010604FF", "F041FFF051FF"},
        ExchangeCase{"OtherAddressIsNotAnswered", {}, "82010604FF883001FF", "883002FF"},
        ExchangeCase{"ErrorReply", {"--error-reply"}, "81010604FF", "906002FF"},
        ExchangeCase{"Garbage", {"--garbage"}, "81090400FF", "003C7E905002FF"},
        ExchangeCase{"SplitBytes", {"--split-bytes", "5"}, "81090400FF", "905002FF"},
        ExchangeCase{"UnknownCommand", {}, "810155FF", "906002FF"},
        ExchangeCase{"CommandWhilePowerOff", {}, "8101040003FF81010604FF", "9041FF9051FF906041FF"}),
    [](const auto& info) { return std::string(info.param.name); });

// With --completion-ms 50 the second reply comes later, so two receives of 3 bytes read the
// replies apart; the log holds one spaced-hex line per packet.
TEST(ViscaSim, LogsEveryPacketInHexAndHonoursTheCompletionDelay)
{
    Simulator sim({QStringLiteral("--completion-ms"), QStringLiteral("50")});
    ASSERT_TRUE(sim.openLine());
    ASSERT_TRUE(sim.send("81010604FF"));
    EXPECT_EQ(sim.receive(3), QByteArray("9041FF")); // the completion is still due
    EXPECT_EQ(sim.receive(3), QByteArray("9051FF"));
    const QByteArray log = sim.stop();
    EXPECT_TRUE(log.contains("rx 81 01 06 04 FF\n")) << log.constData();
    EXPECT_TRUE(log.contains("tx 90 41 FF\ntx 90 51 FF\n")) << log.constData();
    EXPECT_EQ(sim.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(sim.process().exitCode(), 0);
}

TEST(ViscaSim, DropReadsButNeverAnswers)
{
    Simulator sim({QStringLiteral("--drop")});
    ASSERT_TRUE(sim.openLine());
    ASSERT_TRUE(sim.send("883001FF"));
    // A 300 ms bound instead of 5 s, since no byte is expected; the log still shows that the
    // packet was read.
    EXPECT_EQ(sim.receive(4, 300), QByteArray());
    EXPECT_TRUE(sim.stop().contains("rx 88 30 01 FF"));
}

TEST(ViscaSim, SigtermEndsItAndRemovesTheLink)
{
    const QString link = QDir::tempPath() + QStringLiteral("/visca-sim-test-%1").arg(::getpid());
    Simulator sim({QStringLiteral("--link"), link});
    ASSERT_FALSE(sim.path().isEmpty());
    EXPECT_EQ(QFileInfo(link).symLinkTarget(), sim.path());
    // terminate() sends SIGTERM; the simulator must exit with 0 and remove the link it made.
    sim.process().terminate();
    ASSERT_TRUE(sim.process().waitForFinished(5000));
    EXPECT_EQ(sim.process().exitCode(), 0);
    EXPECT_FALSE(QFileInfo::exists(link));
}

TEST(ViscaSim, BadOptionIsRefusedWithUsage)
{
    QProcess process;
    // Run without Simulator: the simulator refuses --address 9, exits with 2 and names the option
    // on stderr.
    process.start(SimulatorPath, {QStringLiteral("--address"), QStringLiteral("9")});
    ASSERT_TRUE(process.waitForFinished(5000));
    EXPECT_EQ(process.exitCode(), 2);
    EXPECT_TRUE(process.readAllStandardError().contains("--address"));
}

TEST(ViscaSim, Varro6ExchangesTheAddressSetWithTheSimulator)
{
    Simulator sim({});
    ASSERT_FALSE(sim.path().isEmpty());
    ASSERT_TRUE(writePortsConf({QStringLiteral("COM1=") + sim.path()}));
    BoxRecorder boxes;
    Varro6 control;
    control.setStopBitLen(2);
    control.setHandShaking(0);
    control.setRTSEnable(0);
    control.setPollIntervalForTesting(5);
    // Line settings go in before PortOpen; the reply is read only once the spool holds all 4
    // bytes.
    ASSERT_EQ(control.PortOpen(), 1);
    ASSERT_EQ(control.SendPutByte(QByteArray::fromHex("883001FF"), 4), 1);
    ASSERT_EQ(control.SendStart(), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return control.ReceiveSpoolSize() >= 4; }, 5000));
    QByteArray reply;
    ASSERT_EQ(control.ReceiveGetByte(reply, 4), 1);
    EXPECT_EQ(reply, QByteArray::fromHex("883002FF"));
    EXPECT_EQ(control.PortClose(), 1);
    EXPECT_TRUE(boxes.texts().isEmpty());
}
