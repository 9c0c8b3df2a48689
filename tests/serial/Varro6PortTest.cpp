/*
 * Tests the Varro6 serial control against a pseudo-terminal. The fixture writes a port map in
 * which COM1 is the terminal's slave, COM2 a path that does not exist and COM3 /dev/null, and it
 * shortens the polling tick to 2 ms. Each test opens a port and drives bytes through the master
 * side. It then checks what the control returns, which message boxes it showed, what it configured
 * on the terminal and when it emits OnComm.
 */
#include "serial/ArbitraryBaud.h"
#include "serial/Varro6.h"
#include "tests/serial/SerialTestSupport.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <cerrno>
#include <ctime>
#include <gtest/gtest.h>

namespace {

// Box texts are compared exactly; each is named after the case that raises it: a port missing or
// held, and settings the line does not accept.
const QString NoSuchPort =
    QStringLiteral("指定したポートがシステムに有りません。または既に使用されています。");
const QString Unsupported =
    QStringLiteral("このポートは指定した通信設定がサポートされていません。");

QByteArray counting(int n, int start = 0)
{
    QByteArray bytes(n, '\0');
    // Values run modulo 251, and start continues the same stream across chunks, so a shift of 256
    // bytes or of one 4000-byte chunk would not match.
    for (int i = 0; i < n; ++i)
        bytes[i] = char((start + i) % 251);
    return bytes;
}

// Keeps the event loop running for a bounded time; used only to show that
// something does NOT happen within a number of polling periods.
void runEventsFor(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

class Varro6Port : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(pty.isValid());
        ASSERT_TRUE(writePortsConf({QStringLiteral("COM1=") + pty.slavePath(),
                                    QStringLiteral("COM2=/nonexistent/tty"),
                                    QStringLiteral("COM3=/dev/null")}));
        // A 2 ms tick keeps the tick-driven tests short; tests that must tell arrival apart from
        // ticks raise it to 5000 ms.
        control.setPollIntervalForTesting(2);
    }

    // Takes everything waiting once at least `count` bytes arrived.
    QByteArray receive(int count)
    {
        if (!QTest::qWaitFor([&] { return control.ReceiveSpoolSize() >= count; }, 5000))
            return {};
        QByteArray bytes;
        // Takes every byte waiting, which can be more than count.
        control.ReceiveGetByte(bytes, control.ReceiveSpoolSize());
        return bytes;
    }

    // Members are destroyed in reverse order, so the control is destroyed before the box recorder
    // and the terminal.
    PtyPair pty;
    BoxRecorder boxes;
    Varro6 control;
};

} // namespace

struct LineCase
{
    const char* name;
    // Property values as the control takes them. From the cases: stopBits 0 gives one stop bit
    // while 1 and 2 set CSTOPB, parity 1 is odd and 2 even, and handShaking 1 or 2 turns on
    // RTS/CTS.
    int baud, dataLen, stopBits, parity, handShaking;
    // Expected termios values, read back from our own slave descriptor.
    speed_t speed;
    tcflag_t size;
    bool twoStop, parityOn, odd, rtscts;
    bool takenByPty; // a pseudo-terminal forces 8 bits without parity
};

void PrintTo(const LineCase& c, std::ostream* os)
{
    *os << c.name;
}

class Varro6Line : public Varro6Port, public ::testing::WithParamInterface<LineCase>
{};

TEST_P(Varro6Line, PortOpenConfiguresRawLineWithZeroWaitReads)
{
    const LineCase& c = GetParam();
    control.setBaudRate(c.baud);
    control.setDataLen(c.dataLen);
    control.setStopBitLen(c.stopBits);
    control.setParityBit(c.parity);
    control.setHandShaking(c.handShaking);
    // Seven data bits or any parity is refused by the pseudo-terminal, so those cases check the
    // refusal path instead.
    if (!c.takenByPty) {
        // The driver did not take the settings: the capability box, port closed.
        EXPECT_EQ(control.PortOpen(), 0);
        EXPECT_EQ(boxes.texts(), QStringList{Unsupported});
        EXPECT_FALSE(control.isPortOpen());
        return;
    }
    ASSERT_EQ(control.PortOpen(), 1);
    EXPECT_TRUE(control.isPolling());

    termios tio{};
    ASSERT_EQ(::tcgetattr(pty.slave(), &tio), 0);
    EXPECT_EQ(::cfgetospeed(&tio), c.speed);
    EXPECT_EQ(tio.c_cflag & CSIZE, c.size);
    EXPECT_EQ((tio.c_cflag & CSTOPB) != 0, c.twoStop);
    EXPECT_EQ((tio.c_cflag & PARENB) != 0, c.parityOn);
    EXPECT_EQ((tio.c_iflag & INPCK) != 0, c.parityOn);
    EXPECT_EQ((tio.c_cflag & PARODD) != 0, c.odd);
    EXPECT_EQ((tio.c_cflag & CRTSCTS) != 0, c.rtscts);
    // Receiver on and modem lines ignored; everything else raw, with no line editing, echo,
    // signals, software flow control or CR translation.
    EXPECT_NE(tio.c_cflag & CREAD, 0u);
    EXPECT_NE(tio.c_cflag & CLOCAL, 0u);
    EXPECT_EQ(tio.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(tio.c_iflag & (IXON | IXOFF | ICRNL), 0u);
    EXPECT_EQ(tio.c_oflag & OPOST, 0u);
    // VMIN and VTIME at zero make each read return at once with whatever waits, so a tick never
    // blocks.
    EXPECT_EQ(tio.c_cc[VMIN], 0);
    EXPECT_EQ(tio.c_cc[VTIME], 0);
    EXPECT_TRUE(boxes.texts().isEmpty());
    EXPECT_EQ(control.PortClose(), 1);
    EXPECT_FALSE(control.isPolling());
    // Closing a port that is already closed returns 0.
    EXPECT_EQ(control.PortClose(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Settings, Varro6Line,
    ::testing::Values(
        // The camera link's settings: 9600 8N2, no flow control.
        LineCase{"Camera", 9600, 8, 2, 0, 0, B9600, CS8, true, false, false, false, true},
        LineCase{"Defaults", 9600, 8, 0, 0, 1, B9600, CS8, false, false, false, true, true},
        LineCase{"OneAndAHalfStopRtsByHand", 19200, 8, 1, 0, 2, B19200, CS8, true, false, false,
                 true, true},
        LineCase{"SevenBitsEven", 19200, 7, 0, 2, 0, B19200, CS7, false, true, false, false, false},
        LineCase{"OddParity", 1200, 8, 0, 1, 0, B1200, CS8, false, true, true, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Varro6Port, SpeedsWithoutTermiosConstantUseTheArbitrarySpeedInterface)
{
    // None of these speeds has a B constant, so the speed set is read back through ArbitraryBaud
    // on the slave.
    for (const int baud : {57344, 14400, 7200}) {
        control.setBaudRate(baud);
        ASSERT_EQ(control.PortOpen(), 1) << baud;
        EXPECT_EQ(ArbitraryBaud::current(pty.slave()), baud);
        control.PortClose();
    }
    EXPECT_TRUE(boxes.texts().isEmpty());
}

TEST_F(Varro6Port, MissingPortGivesTheWarningBoxAndZero)
{
    control.setPortNumber(2);
    EXPECT_EQ(control.PortOpen(), 0);
    ASSERT_EQ(boxes.texts(), QStringList{NoSuchPort});
    EXPECT_EQ(boxes.icons().front(), MessageBoxHook::Icon::Warning);
    EXPECT_FALSE(control.isPortOpen());
}

TEST_F(Varro6Port, PortHeldByAnotherControlIsRefusedUntilClosed)
{
    Varro6 other;
    ASSERT_EQ(control.PortOpen(), 1);
    EXPECT_EQ(other.PortOpen(), 0);
    // The hold applies across controls in one process, and even the holder's own second open is
    // refused with the same box while its port stays open.
    EXPECT_EQ(control.PortOpen(), 0); // a second open of a held port is refused too
    EXPECT_EQ(boxes.texts(), (QStringList{NoSuchPort, NoSuchPort}));
    EXPECT_TRUE(control.isPortOpen());
    control.PortClose();
    EXPECT_EQ(other.PortOpen(), 1);
}

TEST_F(Varro6Port, FailedLineConfigurationClosesThePortAgain)
{
    control.setPortNumber(3); // /dev/null opens but is no terminal
    // Counting descriptors before and after shows that the port opened on /dev/null was closed
    // again when configuration failed.
    const int before = openDescriptorCount();
    EXPECT_EQ(control.PortOpen(), 0);
    EXPECT_EQ(boxes.texts(), QStringList{Unsupported});
    EXPECT_FALSE(control.isPortOpen());
    EXPECT_FALSE(control.isPolling());
    EXPECT_EQ(openDescriptorCount(), before);
}

TEST_F(Varro6Port, SendStartWritesTheSpoolAndEmptiesIt)
{
    ASSERT_EQ(control.PortOpen(), 1);
    EXPECT_EQ(control.SendStart(), 0); // empty spool
    const QByteArray packet = QByteArray::fromHex("81010604FF");
    // The buffer is longer than the packet; SendPutByte takes only its first 5 bytes.
    QByteArray buffer(17, '\0');
    buffer.replace(0, 5, packet);
    ASSERT_EQ(control.SendPutByte(buffer, 5), 1);
    EXPECT_EQ(control.SendSpoolSize(), 5);
    EXPECT_EQ(control.SendStart(), 1);
    EXPECT_EQ(control.SendSpoolSize(), 0);
    EXPECT_EQ(pty.read(5), packet);
}

TEST_F(Varro6Port, SendStartTimesOutWithoutRepeatingWhatAlreadyWentOut)
{
    control.setTxTimeOut(20);
    ASSERT_EQ(control.PortOpen(), 1);
    // Nobody reads the far end: the terminal's queue fills and a write stalls.
    QByteArray sent;
    int chunk = 0;
    for (; chunk < 200; ++chunk) {
        // Chunks of one counting stream, each sent by its own SendStart, until one returns 0
        // because the full queue held it past the transmit timeout.
        const QByteArray bytes = counting(4000, chunk * 4000);
        ASSERT_EQ(control.SendPutByte(bytes, 4000), 1);
        if (control.SendStart() == 0)
            break;
        sent += bytes;
    }
    ASSERT_LT(chunk, 200) << "the terminal never stalled";
    const QByteArray stalled = counting(4000, chunk * 4000);
    // What the stalled chunk left in the spool; the part before it went out. For example, if 1500
    // bytes remain, the first 2500 of the chunk count as sent.
    const int left = control.SendSpoolSize();
    ASSERT_GT(left, 0);
    sent += stalled.left(stalled.size() - left);
    // Drain the far end, then finish: the line carries every byte exactly once.
    const QByteArray first = pty.read(sent.size());
    ASSERT_EQ(first.size(), sent.size());
    EXPECT_TRUE(first == sent);
    // Sending again once the far end is drained must write only the remainder.
    ASSERT_EQ(control.SendStart(), 1);
    EXPECT_TRUE(pty.read(left) == stalled.right(left));
}

TEST_F(Varro6Port, OnCommFiresOnEveryTickUntilTheBytesAreTaken)
{
    control.setReceiveReqSize(3);
    QList<int> waitingAtEvent;
    QObject::connect(&control, &Varro6::OnComm,
                     [&] { waitingAtEvent.append(control.ReceiveSpoolSize()); });
    ASSERT_EQ(control.PortOpen(), 1);
    ASSERT_TRUE(pty.write(QByteArray::fromHex("9041")));
    // Two bytes are below the request size of 3; the third byte crosses it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return control.ReceiveSpoolSize() == 2; }, 5000));
    ASSERT_TRUE(pty.write(QByteArray::fromHex("FF")));
    // Three events show that OnComm repeats on each tick while the bytes stay untaken.
    ASSERT_TRUE(QTest::qWaitFor([&] { return waitingAtEvent.size() >= 3; }, 5000));

    QByteArray bytes;
    // Asking for more than waits takes nothing and leaves the 3 bytes.
    EXPECT_EQ(control.ReceiveGetByte(bytes, 4), 0);
    EXPECT_EQ(control.ReceiveSpoolSize(), 3);
    EXPECT_EQ(control.ReceiveGetByte(bytes, 3), 1);
    EXPECT_EQ(bytes, QByteArray::fromHex("9041FF"));
    runEventsFor(30); // some fifteen polling periods
    // OnComm came only while at least ReceiveReqSize bytes waited.
    for (const int waiting : waitingAtEvent)
        EXPECT_GE(waiting, 3);
    EXPECT_GE(waitingAtEvent.size(), 3);
    EXPECT_EQ(control.ReceiveSpoolSize(), 0);
}

// Bytes are taken as they arrive, not at the next tick, so a host waiting
// for a reply is woken at once; a hung-up line, which is always readable,
// is left to the tick instead of waking the control without pause.
TEST_F(Varro6Port, ArrivingBytesAreTakenBeforeTheNextTick)
{
    // With a 5000 ms tick, arrival within 1000 ms cannot come from the tick.
    control.setPollIntervalForTesting(5000);
    int events = 0;
    QObject::connect(&control, &Varro6::OnComm, [&] { ++events; });
    ASSERT_EQ(control.PortOpen(), 1);
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(pty.write(QByteArray::fromHex("9041FF")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return control.ReceiveSpoolSize() == 3; }, 1000));
    EXPECT_LT(clock.elapsed(), 1000);
    EXPECT_GE(events, 1);

    pty.closeMaster();
    ASSERT_TRUE(QTest::qWaitFor([&] { return control.CommError() != 0; }, 1000));
    const std::clock_t cpuBefore = std::clock();
    runEventsFor(200);
    // Processor time over the 200 ms run; staying under 100 ms shows the control does not spin on
    // the line that is always readable.
    const double cpuMs = 1000.0 * double(std::clock() - cpuBefore) / CLOCKS_PER_SEC;
    EXPECT_LT(cpuMs, 100.0);
}

// A host may close the port as soon as it is told bytes arrived.
TEST_F(Varro6Port, OnCommHandlerMayCloseThePort)
{
    control.setPollIntervalForTesting(5000);
    // Closes from inside the handler that reports the bytes; the events that follow must not break
    // the control, and it must open again.
    QObject::connect(&control, &Varro6::OnComm, [&] { control.PortClose(); });
    ASSERT_EQ(control.PortOpen(), 1);
    ASSERT_TRUE(pty.write("x"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !control.isPortOpen(); }, 1000));
    runEventsFor(50);
    ASSERT_EQ(control.PortOpen(), 1);
}

TEST_F(Varro6Port, ReceiveRingWrapsAndKeepsTheOrder)
{
    ASSERT_EQ(control.PortOpen(), 1);
    const QByteArray first = counting(5000);
    ASSERT_TRUE(pty.write(first));
    // 5000 bytes and then 300 cross the ring's 5119-byte end, this time through the terminal and
    // the polling.
    EXPECT_TRUE(receive(5000) == first);
    const QByteArray second = counting(300, 77);
    ASSERT_TRUE(pty.write(second));
    EXPECT_EQ(receive(300), second);
}

TEST_F(Varro6Port, AFullRingLeavesTheRestInTheDriverWithoutLoss)
{
    ASSERT_EQ(control.PortOpen(), 1);
    const QByteArray bytes = counting(6000);
    ASSERT_TRUE(pty.write(bytes));
    // The ring stops at its 5119-byte limit; the other 881 bytes wait in the terminal and come in
    // once room is made.
    ASSERT_TRUE(QTest::qWaitFor([&] { return control.ReceiveSpoolSize() == 5119; }, 5000));
    QByteArray got;
    ASSERT_EQ(control.ReceiveGetByte(got, 5119), 1);
    got += receive(6000 - 5119);
    EXPECT_TRUE(got == bytes);
}

TEST_F(Varro6Port, PortOpenDiscardsWhatWaitedBefore)
{
    // Bytes waiting in the terminal and a send spool filled before the open must both be gone
    // after it; receive takes everything waiting, so stale bytes would show up.
    ASSERT_TRUE(pty.write("stale"));
    ASSERT_EQ(control.SendPutByte(QByteArray("old"), 3), 1);
    ASSERT_EQ(control.PortOpen(), 1);
    EXPECT_EQ(control.SendSpoolSize(), 0);
    ASSERT_TRUE(pty.write("new"));
    EXPECT_EQ(receive(3), QByteArray("new"));
}

TEST_F(Varro6Port, LineErrorIsReportedOnceUntilTheHostClearsIt)
{
    int events = 0;
    QObject::connect(&control, &Varro6::OnComm, [&] { ++events; });
    ASSERT_EQ(control.PortOpen(), 1);
    pty.closeMaster(); // the far end hangs up: reads fail with EIO
    ASSERT_TRUE(QTest::qWaitFor([&] { return control.CommError() != 0; }, 5000));
    EXPECT_EQ(control.CommError(), EIO);
    runEventsFor(30);
    // One event while ticks go on: the error is reported only once while CommError stays nonzero.
    EXPECT_EQ(events, 1);
    control.setCommError(0);
    // Clearing CommError re-arms the report, and the line, still failing, brings a second event.
    ASSERT_TRUE(QTest::qWaitFor([&] { return events == 2; }, 5000));
}

TEST_F(Varro6Port, EventSinkIsCalledByDispatchId)
{
    QList<std::int32_t> dispids;
    // advise returns a cookie for unadvise; the sink gets each event by dispatch id, here with no
    // arguments.
    const int cookie = control.advise([&](std::int32_t dispid, const QVariantList& args) {
        EXPECT_TRUE(args.isEmpty());
        dispids.append(dispid);
    });
    ASSERT_EQ(control.PortOpen(), 1);
    ASSERT_TRUE(pty.write("x"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dispids.isEmpty(); }, 5000));
    EXPECT_EQ(dispids.front(), Varro6TypeInfo::DISPID_OnComm);
    control.unadvise(cookie);
    // Arguments for ReceiveGetByte called by dispatch id: an out byte array and a count of 1. The
    // call writes the taken byte back into the first argument.
    QVariantList args{QByteArray(), 1};
    const auto taken =
        control.invoke(Varro6TypeInfo::DISPID_ReceiveGetByte, Varro6::InvokeKind::Method, args);
    EXPECT_EQ(taken.value.toInt(), 1);
    EXPECT_EQ(args.front().toByteArray(), QByteArray("x"));
}

TEST_F(Varro6Port, DesignModeStopsTheTickFromReading)
{
    // In design mode the port opens but ticks do not read, so the bytes stay in the terminal until
    // the mode is switched off.
    control.setDesignMode(true);
    ASSERT_EQ(control.PortOpen(), 1);
    ASSERT_TRUE(pty.write("abc"));
    runEventsFor(30);
    EXPECT_EQ(control.ReceiveSpoolSize(), 0);
    control.setDesignMode(false);
    EXPECT_EQ(receive(3), QByteArray("abc"));
}
