/*
 * Runs CamLink transactions against a simulator process or against a pseudo-terminal camera
 * scripted by the test. Each case checks the received text, the statuses, the wire transcript, and
 * that the port is closed and the timeout timer stopped at the end. Before the addressed command,
 * a transaction sends two broadcasts, 883001FF and 88010001FF. ScriptedCamera answers those itself
 * and hands every other packet to the test's answer function. The fixture records the serial
 * control's boxes, and each case starts its own simulator or maps port 1 to its own terminal
 * before building the link.
 */
#include "camera/CamLink.h"
#include "serial/Varro6.h"
#include "serial/Varro6MessageBox.h"
#include "tests/support/MessageBoxRecorder.h"
#include "tests/support/SimulatorProcess.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSignalSpy>
#include <QSocketNotifier>
#include <QTest>
#include <QTimer>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Body without the address byte; commandText prefixes it, so with address 1 it becomes 81010604FF,
// as checked below.
const QString Home = QStringLiteral("010604FF");

// Every status the link writes, in order.
struct StatusLog
{
    // Connects at construction, so only statuses emitted afterwards are kept, in order and with
    // repeats.
    explicit StatusLog(CamLink& link)
    {
        QObject::connect(&link, &CamLink::LblStatusChanged,
                         [this](const QString& text) { lines.append(text); });
    }
    QStringList lines;
};

// A camera played by the test on a pseudo-terminal, for replies the simulator
// never gives: it answers the two broadcasts as a single camera would and
// every other packet with whatever `answer` returns.
class ScriptedCamera
{
public:
    using Answer = std::function<QByteArray(const QByteArray& packet)>;

    // If openpty fails, the constructor returns with m_path empty, which is why tests assert a
    // non-empty path before mapping it. Raw mode on the slave passes every byte unchanged, and a
    // non-blocking master lets receive's read return instead of stalling the event loop.
    explicit ScriptedCamera(Answer answer) : m_answer(std::move(answer))
    {
        char name[256] = {};
        if (::openpty(&m_master, &m_slave, name, nullptr, nullptr) != 0)
            return;
        termios tio{};
        ::tcgetattr(m_slave, &tio);
        ::cfmakeraw(&tio);
        ::tcsetattr(m_slave, TCSANOW, &tio);
        ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
        m_path = QString::fromLocal8Bit(name);
        // Fires whenever the station side has written to the terminal.
        m_notifier = std::make_unique<QSocketNotifier>(m_master, QSocketNotifier::Read);
        QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [this] { receive(); });
    }
    ~ScriptedCamera()
    {
        // The notifier goes first so it cannot fire on a closed descriptor; -1 marks a side that
        // hangUp already closed.
        m_notifier.reset();
        if (m_slave >= 0)
            ::close(m_slave);
        if (m_master >= 0)
            ::close(m_master);
    }
    const QString& path() const { return m_path; }
    // Closes the terminal's master side when the addressed packet comes, so
    // that the station's next read fails as on a broken line.
    void hangUpOnCommand() { m_hangUpOnCommand = true; }

private:
    // Dropping the notifier stops further receive calls, and setting -1 keeps the destructor from
    // closing the descriptor a second time.
    void hangUp()
    {
        m_notifier.reset();
        ::close(m_master);
        m_master = -1;
    }

    // Buffers reads, since a packet may arrive in pieces, and cuts at each 0xFF. For example,
    // reading 88 30 01 FF 81 01 handles the first four bytes as one packet and keeps 81 01 for a
    // later read.
    void receive()
    {
        char buffer[256];
        const ssize_t n = ::read(m_master, buffer, sizeof buffer);
        if (n <= 0)
            return;
        m_pending.append(buffer, n);
        qsizetype end;
        while ((end = m_pending.indexOf(char(0xFF))) >= 0) {
            const QByteArray packet = m_pending.left(end + 1);
            m_pending.remove(0, end + 1);
            QByteArray reply;
            if (packet == QByteArray::fromHex("883001FF"))
                reply = QByteArray::fromHex("883002FF");
            else if (packet == QByteArray::fromHex("88010001FF"))
                reply = packet;
            else if (m_hangUpOnCommand) {
                hangUp();
                // Returns at once because the master is closed; any pending bytes are left unread.
                return;
            } else
                reply = m_answer(packet);
            // An empty reply from the answer function means the camera stays silent for that
            // packet.
            if (!reply.isEmpty()) [[maybe_unused]]
                const ssize_t written = ::write(m_master, reply.data(), reply.size());
        }
    }

    Answer m_answer;
    bool m_hangUpOnCommand = false;
    int m_master = -1;
    int m_slave = -1;
    QString m_path;
    QByteArray m_pending;
    std::unique_ptr<QSocketNotifier> m_notifier;
};

class CamLinkTest : public ::testing::Test
{
protected:
    void startSimulator(SimulatorProcess& simulator)
    {
        QString error;
        ASSERT_TRUE(simulator.start(&error)) << error.toStdString();
    }

    // commandText adds the address prefix to body; the result is whether the command transaction
    // succeeded.
    bool transact(CamLink& link, const QString& body)
    {
        link.setTxtSendDat(link.commandText(body));
        return link.Link_Transact("CMD");
    }

    // The serial control's warning boxes are recorded, never shown.
    MessageBoxRecorder boxes{Varro6MessageBox::hook()};
};

} // namespace

TEST_F(CamLinkTest, HomeCarriesTheWholeTransactionInOrder)
{
    SimulatorProcess simulator;
    startSimulator(simulator);
    CamLink link;
    StatusLog status(link);

    link.setCamera_Addr(1);
    link.setTxtSendDat(link.commandText(Home));
    EXPECT_EQ(link.TxtSendDat(), "81010604FF");
    ASSERT_TRUE(link.Link_Transact("CMD"));

    // 5 is the byte count of 81010604FF.
    EXPECT_EQ(link.TxtByte(), "5");
    // The ACK and the completion are concatenated as hex text without separators.
    EXPECT_EQ(link.TxtRcvDat(), "9041FF9051FF");
    EXPECT_FALSE(link.Varro61().isPortOpen());
    EXPECT_FALSE(link.TimeOutTimer().Enabled());
    // Seven lines: each broadcast and its answer, the command, then its two replies.
    ASSERT_TRUE(simulator.waitForTranscript(7));
    EXPECT_EQ(
        simulator.transcript(),
        QStringList({"rx 88 30 01 FF", "tx 88 30 02 FF", "rx 88 01 00 01 FF", "tx 88 01 00 01 FF",
                     "rx 81 01 06 04 FF", "tx 90 41 FF", "tx 90 51 FF"}));
    EXPECT_EQ(status.lines.first(), "Port open OK.");
    EXPECT_EQ(status.lines.last(), "Port close OK.");
    // Three clears, as many as the packets the simulator received.
    EXPECT_EQ(status.lines.count("TX Spool data clear OK."), 3);
    EXPECT_EQ(link.LblStatus(), "Port close OK.");
}

TEST_F(CamLinkTest, TransactionOutcomesAgainstTheSimulator)
{
    struct Case
    {
        const char* name;
        QStringList simulator;
        int address;
        bool ok;
        const char* received; // nullptr: not checked
    };
    // Received text writes a byte below 0x10 without a leading zero: 90 60 02 FF reads 90602FF,
    // and a stray 00 byte reads as a trailing 0. With two cameras, the first broadcast's answer
    // ends the transaction, and a camera at another address leaves nothing received.
    const Case cases[] = {
        {"ACK and completion apart, completion after the 1 s reply limit",
         {"--completion-ms", "1300"},
         1,
         true,
         "9041FF9051FF"},
        {"reply split into single bytes", {"--split-bytes", "15"}, 1, true, "9041FF9051FF"},
        {"slow reply within the limit", {"--slow", "300"}, 1, true, "9041FF9051FF"},
        {"address 7 uses F04 and F05", {"--address", "7"}, 7, true, "F041FFF051FF"},
        {"error reply", {"--error-reply"}, 1, false, "90602FF"},
        {"two cameras on the line", {"--chain", "2"}, 1, false, "88303FF"},
        {"junk before the reply", {"--garbage"}, 1, false, nullptr},
        {"stray byte behind the completion", {"--trailing-byte"}, 1, true, "9041FF9051FF0"},
        {"stray byte behind a completion that came apart from the ACK",
         {"--trailing-byte", "--completion-ms", "300"},
         1,
         true,
         "9041FF9051FF0"},
        {"camera at another address", {"--address", "2"}, 1, false, ""},
    };
    // Each case gets its own simulator and link, so no state carries from one case to the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimulatorProcess simulator(c.simulator);
        startSimulator(simulator);
        CamLink link;
        link.setCamera_Addr(c.address);
        EXPECT_EQ(transact(link, Home), c.ok);
        if (c.received) {
            EXPECT_EQ(link.TxtRcvDat(), QString::fromLatin1(c.received));
        }
        // The port is closed and the timer stopped on success and failure alike.
        EXPECT_FALSE(link.Varro61().isPortOpen());
        EXPECT_FALSE(link.TimeOutTimer().Enabled());
    }
}

TEST_F(CamLinkTest, TwoCamerasStopTheTransactionBeforeTheCommand)
{
    SimulatorProcess simulator({"--chain", "2"});
    startSimulator(simulator);
    CamLink link;
    EXPECT_FALSE(transact(link, Home));
    ASSERT_TRUE(simulator.waitForTranscript(2));
    // The transcript stops after the first broadcast's answer: neither the second broadcast nor
    // the command is sent.
    EXPECT_EQ(simulator.transcript(), QStringList({"rx 88 30 01 FF", "tx 88 30 03 FF"}));
}

TEST_F(CamLinkTest, NoCameraFailsAfterOneSecond)
{
    SimulatorProcess simulator({"--drop"});
    startSimulator(simulator);
    CamLink link;
    StatusLog status(link);
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(transact(link, Home));
    // With no reply, the failure comes after the reply limit (50 ms of slack) but well before
    // three of them, so the wait is not repeated.
    EXPECT_GE(clock.elapsed(), CamLink::ReplyTimeoutMs - 50);
    EXPECT_LT(clock.elapsed(), 3 * CamLink::ReplyTimeoutMs);
    EXPECT_EQ(link.TxtRcvDat(), "");
    EXPECT_EQ(status.lines.last(), "Port close OK.");
    EXPECT_FALSE(link.Varro61().isPortOpen());
}

TEST_F(CamLinkTest, FailedOpenMakesNoFurtherCall)
{
    // Port 1 now points at a path that cannot be opened.
    ASSERT_TRUE(mapComPort(1, QStringLiteral("/nonexistent/halvex-camera-port")));
    CamLink link;
    StatusLog status(link);
    EXPECT_FALSE(transact(link, Home));
    EXPECT_EQ(status.lines, QStringList({"Port open error."}));
    EXPECT_EQ(link.failureText(), "Port open error.");
    // An empty byte text and a single status show nothing was written after the failed open; the
    // one box is the serial control's open warning.
    EXPECT_EQ(link.TxtByte(), "");
    EXPECT_EQ(boxes.boxes.size(), 1);
}

TEST_F(CamLinkTest, CommandTextsThatAreNoPacketAreNeverSent)
{
    SimulatorProcess simulator;
    startSimulator(simulator);
    // The texts cover odd length, spaces, a non-hex digit, empty text, and bytes after the FF
    // terminator.
    for (const char* text :
         {"8101060", "81 01 06 04 FF", "810106G4FF", "", "81010602181800000000000000000000FF00"}) {
        SCOPED_TRACE(text);
        // The simulator is shared across cases, so its transcript is cleared each time.
        simulator.clearTranscript();
        CamLink link;
        StatusLog status(link);
        link.setTxtSendDat(QString::fromLatin1(text));
        EXPECT_FALSE(link.Link_Transact("CMD"));
        EXPECT_TRUE(status.lines.contains("Send data put error."));
        EXPECT_FALSE(link.Varro61().isPortOpen());
        // Only the two broadcasts went out.
        ASSERT_TRUE(simulator.waitForTranscript(4));
        // The transcript's four lines are the two broadcasts and their answers; only two are
        // received packets.
        EXPECT_EQ(simulator.transcript().filter(QStringLiteral("rx ")).size(), 2);
    }
}

TEST_F(CamLinkTest, InquiriesParseTheirReplies)
{
    SimulatorProcess simulator;
    startSimulator(simulator);
    CamLink link;

    QString power;
    // The reply 90 50 02 FF reads as ON.
    ASSERT_TRUE(link.Link_GetPower(power));
    EXPECT_EQ(power, "ON");
    EXPECT_EQ(link.TxtRcvDat(), "90502FF");
    EXPECT_EQ(link.TxtSendDat(), "81090400FF");

    // EVI-D30 step -10 on both axes at speed 01.
    ASSERT_TRUE(transact(link, "010602"
                               "0101"
                               "0F0C0900"
                               "0F0E0D04"
                               "FF"));
    QString pan, tilt;
    ASSERT_TRUE(link.Link_GetPanTilt(pan, tilt));
    // Each reply byte carries one nibble: 0F 0C 09 00 shows as F C 9 0 and joins into pan FC90,
    // and 0F 0E 0D 04 into tilt FED4.
    EXPECT_EQ(link.TxtRcvDat(), "9050FC90FED4FF");
    EXPECT_EQ(pan, "FC90");
    EXPECT_EQ(tilt, "FED4");

    ASSERT_TRUE(transact(link, "01044700030F0FFF"));
    QString zoom;
    ASSERT_TRUE(link.Link_GetZoom(zoom));
    // The zoom nibbles 00 03 0F 0F join into 03FF.
    EXPECT_EQ(zoom, "03FF");

    QString mode;
    ASSERT_TRUE(link.Link_GetAE(mode));
    // Before any exposure command, the simulator's mode reads FA; after 0104390D it reads BM.
    EXPECT_EQ(mode, "FA");
    ASSERT_TRUE(transact(link, "0104390DFF"));
    ASSERT_TRUE(link.Link_GetAE(mode));
    EXPECT_EQ(mode, "BM");

    ASSERT_TRUE(transact(link, "01040003FF"));
    ASSERT_TRUE(link.Link_GetPower(power));
    EXPECT_EQ(power, "OFF");

    // An unknown name fails, while "onoff" is accepted.
    EXPECT_FALSE(link.Link_Inquire("TEMP"));
    EXPECT_TRUE(link.Link_Inquire("onoff"));
}

TEST_F(CamLinkTest, InquiryRepliesOutsideTheirValuesFail)
{
    struct Case
    {
        const char* name;
        const char* reply;
        std::function<bool(CamLink&)> inquire;
    };
    // For power and pan-tilt the lambdas also fail the case if an output is filled despite the
    // failure.
    const Case cases[] = {
        {"power 04", "905004FF",
         [](CamLink& link) {
             QString state;
             const bool ok = link.Link_GetPower(state);
             return ok || !state.isEmpty();
         }},
        {"AE 05", "905005FF",
         [](CamLink& link) {
             QString mode;
             return link.Link_GetAE(mode);
         }},
        {"pan-tilt reply cut short", "9050010203FF",
         [](CamLink& link) {
             QString pan, tilt;
             const bool ok = link.Link_GetPanTilt(pan, tilt);
             return ok || !pan.isEmpty() || !tilt.isEmpty();
         }},
        {"zoom error reply", "906002FF",
         [](CamLink& link) {
             QString zoom;
             return link.Link_GetZoom(zoom);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray reply = QByteArray::fromHex(c.reply);
        // Every addressed packet gets the same reply; the lambda holds reply by reference, and it
        // lives for the whole iteration.
        ScriptedCamera camera([&](const QByteArray&) { return reply; });
        ASSERT_FALSE(camera.path().isEmpty());
        // Port 1 is mapped again each iteration, since each camera has a new terminal path.
        ASSERT_TRUE(mapComPort(1, camera.path()));
        CamLink link;
        EXPECT_FALSE(c.inquire(link));
    }
}

TEST_F(CamLinkTest, AckWithAnErrorBehindItFailsAtOnce)
{
    // ACK, then the camera reports that it could not carry the command out:
    // no completion can follow, so there is nothing to wait for.
    QElapsedTimer clock;
    clock.start();
    // The ACK and the error packet arrive in a single write.
    ScriptedCamera camera([](const QByteArray&) { return QByteArray::fromHex("9041FF906141FF"); });
    ASSERT_TRUE(mapComPort(1, camera.path()));
    CamLink link;
    EXPECT_FALSE(transact(link, Home));
    EXPECT_EQ(link.TxtRcvDat(), "9041FF906141FF");
    // Failing before the reply limit shows the link does not go on waiting for a completion.
    EXPECT_LT(clock.elapsed(), CamLink::ReplyTimeoutMs);
}

// A transaction or an inquiry asked for from inside a wait (a window's
// handler running during it) is refused before it touches anything: the
// running transaction still sends its own command.
TEST_F(CamLinkTest, TransactionFromInsideAWaitIsRefused)
{
    struct Case
    {
        const char* name;
        std::function<bool(CamLink&)> nested;
    };
    const Case cases[] = {
        {"transaction", [](CamLink& link) { return link.Link_Transact("CMD"); }},
        {"pan-tilt inquiry",
         [](CamLink& link) {
             QString pan, tilt;
             return link.Link_GetPanTilt(pan, tilt);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimulatorProcess simulator;
        startSimulator(simulator);
        CamLink link;
        int nested = 0;
        bool nestedResult = true;
        // The first reception is the address-set reply, before the command goes out.
        QObject::connect(&link, &CamLink::LblStatusChanged, [&](const QString& text) {
            // Only the first "Receive data OK." runs the nested call; later ones are just counted.
            if (text == "Receive data OK." && nested++ == 0)
                nestedResult = c.nested(link);
        });
        EXPECT_TRUE(transact(link, Home));
        // At least three receptions: the two broadcast answers and the command's reply.
        EXPECT_GE(nested, 3);
        EXPECT_FALSE(nestedResult);
        // The refused call left the send text and the command on the wire unchanged; transcript
        // index 4 follows the two broadcast exchanges.
        EXPECT_EQ(link.TxtSendDat(), "81010604FF");
        ASSERT_TRUE(simulator.waitForTranscript(5));
        EXPECT_EQ(simulator.transcript().value(4), "rx 81 01 06 04 FF");
    }
}

// The station may be asked to end (its window closed, SIGTERM) while a
// camera wait runs: the wait still ends on its own bound and closes the port.
TEST_F(CamLinkTest, QuitDuringAWaitEndsWithinTheWaitsBound)
{
    SimulatorProcess simulator({"--drop"});
    startSimulator(simulator);
    CamLink link;
    bool result = true;
    qint64 elapsed = -1;
    // The transaction runs from inside exec so that the event loop, and with it the quit scheduled
    // 300 ms into the wait, is live.
    QTimer::singleShot(0, [&] {
        QElapsedTimer clock;
        clock.start();
        QTimer::singleShot(300, [] { QCoreApplication::quit(); });
        result = transact(link, Home);
        elapsed = clock.elapsed();
        // Ends exec once the transaction returns, whatever the earlier quit did.
        QCoreApplication::exit(0);
    });
    // A wait that never ends would keep events from running at all: the
    // alarm fails the test instead of letting it hang.
    ::alarm(10);
    QCoreApplication::exec();
    ::alarm(0);
    EXPECT_FALSE(result);
    // Quitting neither cuts the wait short nor stretches it much beyond the reply limit.
    EXPECT_GE(elapsed, CamLink::ReplyTimeoutMs - 50);
    EXPECT_LT(elapsed, CamLink::ReplyTimeoutMs + 500);
    EXPECT_FALSE(link.Varro61().isPortOpen());
    EXPECT_EQ(link.failureText(), "No reply from the camera in time.");
}

// Another window's wait that runs inside this one's holds the stack, but not
// this wait's bound: the wait ends as soon as the nested one returns.
TEST_F(CamLinkTest, NestedWaitDoesNotStretchTheBound)
{
    SimulatorProcess simulator({"--drop"});
    startSimulator(simulator);
    CamLink link;
    constexpr int NestedMs = 1500;
    // Starts 300 ms into the wait a nested loop that blocks for 1500 ms.
    QTimer::singleShot(300, [] {
        QEventLoop nested;
        QTimer::singleShot(NestedMs, &nested, &QEventLoop::quit);
        nested.exec();
    });
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(transact(link, Home));
    // The bound allows the nested loop's span plus 300 ms, not a fresh reply limit after it
    // returns.
    EXPECT_LT(clock.elapsed(), 300 + NestedMs + 300);
    EXPECT_FALSE(link.Varro61().isPortOpen());
}

TEST_F(CamLinkTest, LineErrorDropsTheReceptionAndTheWaitTimesOut)
{
    ScriptedCamera camera([](const QByteArray&) { return QByteArray(); });
    camera.hangUpOnCommand();
    ASSERT_TRUE(mapComPort(1, camera.path()));
    CamLink link;
    StatusLog status(link);
    EXPECT_FALSE(transact(link, Home));
    // Either clear status is accepted, as the terminal's hang-up may make the clear fail.
    EXPECT_TRUE(status.lines.contains("Receive spool clear OK.") ||
                status.lines.contains("Receive spool clear error."));
    EXPECT_EQ(link.TxtRcvDat(), "");
    // CommError reads 0 after the failed transaction.
    EXPECT_EQ(link.Varro61().CommError(), 0);
    EXPECT_FALSE(link.Varro61().isPortOpen());
}
