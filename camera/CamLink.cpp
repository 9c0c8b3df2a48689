#include "camera/CamLink.h"

#include "camera/HexDigit.h"
#include "camera/ViscaCommands.h"
#include "serial/Varro6Core.h"

#include <QAbstractEventDispatcher>
#include <QDeadlineTimer>
#include <QTimer>
#include <algorithm>
#include <optional>

namespace {

const QString AddressSetPacket = QStringLiteral("883001FF");
const QString IfClearPacket = QStringLiteral("88010001FF");
// Received texts of the two broadcast replies (bytes below 0x10 take one digit).
const QString AddressSetReply = QStringLiteral("88302FF");
const QString IfClearReply = QStringLiteral("88101FF");

constexpr int FirstAddress = 1;
constexpr int LastAddress = 7;
constexpr std::uint8_t PacketEnd = 0xFF;
// The received text of an ACK: header, 4y, FF ("9041FF").
constexpr qsizetype AckTextLength = 6;

// Two digits per byte; nothing for a text that is empty, odd, too long for the
// send buffer or not hex, which a partly converted packet would put on the line.
std::optional<QByteArray> packetBytes(const QString& upperText)
{
    const qsizetype digits = upperText.size();
    if (digits == 0 || digits % 2 != 0 || digits > CamLink::MaxCommandDigits)
        return std::nullopt;
    QByteArray bytes;
    bytes.reserve(digits / 2);
    for (qsizetype i = 0; i < digits; i += 2) {
        const int high = hexDigit(upperText[i]);
        const int low = hexDigit(upperText[i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        bytes.append(char(high * 16 + low));
    }
    return bytes;
}

std::optional<QString> inquiryBody(const QString& kind)
{
    using ViscaCommands::Inquiry;
    const QString upper = kind.toUpper();
    if (upper == QLatin1String("CPOS"))
        return ViscaCommands::inquiry(Inquiry::PanTiltPosition);
    if (upper == QLatin1String("ZPOS"))
        return ViscaCommands::inquiry(Inquiry::ZoomPosition);
    if (upper == QLatin1String("AE"))
        return ViscaCommands::inquiry(Inquiry::AutoExposureMode);
    if (upper == QLatin1String("ONOFF"))
        return ViscaCommands::inquiry(Inquiry::Power);
    return std::nullopt;
}

} // namespace

CamLink::CamLink(QObject* parent)
    : QObject(parent), m_Varro61(std::make_unique<Varro6Core>()),
      m_TimeOutTimer(nullptr, ReplyTimeoutMs, false), m_cameraAddr([] { return FirstAddress; })
{
    // The camera line: 9600 baud, 8N2, no flow control, one byte wakes the link.
    m_Varro61->setPortNumber(1);
    m_Varro61->setBaudRate(9600);
    m_Varro61->setDataLen(8);
    m_Varro61->setParityBit(0);
    m_Varro61->setStopBitLen(2);
    m_Varro61->setHandShaking(0);
    m_Varro61->setRTSEnable(0);
    m_Varro61->setTxTimeOut(4000);
    m_Varro61->setReceiveReqSize(1);

    connect(m_Varro61.get(), &Varro6Core::OnComm, this, &CamLink::Varro61_OnComm);
    connect(&m_TimeOutTimer, &WindowTimer::Timer, this, &CamLink::TimeOutTimer_Timer);
}

CamLink::~CamLink()
{
    if (m_Varro61->isPortOpen())
        m_Varro61->PortClose();
}

void CamLink::setCameraAddrSource(std::function<int()> source)
{
    if (source)
        m_cameraAddr = std::move(source);
}

void CamLink::setCamera_Addr(int address)
{
    m_cameraAddr = [address] { return address; };
}

int CamLink::Camera_Addr() const
{
    return m_cameraAddr();
}

QString CamLink::commandText(const QString& body) const
{
    return QLatin1Char('8') + QString::number(Camera_Addr()) + body;
}

void CamLink::setTxtSendDat(const QString& text)
{
    if (text == m_TxtSendDat)
        return;
    m_TxtSendDat = text;
    emit TxtSendDatChanged(m_TxtSendDat);
}

void CamLink::setStatus(const QString& text)
{
    m_LblStatus = text;
    emit LblStatusChanged(m_LblStatus);
}

void CamLink::setTxtByte(const QString& text)
{
    if (text == m_TxtByte)
        return;
    m_TxtByte = text;
    emit TxtByteChanged(m_TxtByte);
}

bool CamLink::Link_Open()
{
    const bool ok = m_Varro61->PortOpen() != 0;
    setStatus(ok ? QStringLiteral("Port open OK.") : QStringLiteral("Port open error."));
    return ok;
}

bool CamLink::Link_Close()
{
    const bool ok = m_Varro61->PortClose() != 0;
    setStatus(ok ? QStringLiteral("Port close OK.") : QStringLiteral("Port close error."));
    return ok;
}

bool CamLink::Link_ClearTx()
{
    const bool ok = m_Varro61->SendSpoolClear() != 0;
    setStatus(ok ? QStringLiteral("TX Spool data clear OK.")
                 : QStringLiteral("TX Spool data clear error."));
    return ok;
}

bool CamLink::Link_Send(const QString& text)
{
    const QString upper = text.toUpper();
    setTxtByte(QString::number(upper.size() / 2));

    const std::optional<QByteArray> bytes = packetBytes(upper);
    if (!bytes || m_Varro61->SendPutByte(*bytes, std::int32_t(bytes->size())) == 0) {
        setStatus(QStringLiteral("Send data put error."));
        Link_ClearTx();
        return false;
    }
    setStatus(QStringLiteral("Send data put OK."));

    if (m_Varro61->SendStart() == 0) {
        setStatus(QStringLiteral("Send start error."));
        Link_ClearTx();
        return false;
    }
    setStatus(QStringLiteral("Send start OK."));
    return true;
}

void CamLink::resetLinkFlags()
{
    Rx_Received = false;
    Rx_OK = false;
    TimeOut_Count = 0;
    m_readFailed = false;
}

void CamLink::clearReceived()
{
    m_completeLength = 0;
    m_judgedLength = 0;
    if (m_TxtRcvDat.isEmpty())
        return;
    m_TxtRcvDat.clear();
    emit TxtRcvDatChanged(m_TxtRcvDat);
}

void CamLink::appendReceived(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return;
    // Upper-case hex without a leading zero: 0x05 is "5". Replies are judged
    // and parsed by character position in exactly this form.
    for (char byte : bytes) {
        m_TxtRcvDat += QString::number(std::uint8_t(byte), 16).toUpper();
        if (std::uint8_t(byte) == PacketEnd)
            m_completeLength = m_TxtRcvDat.size();
    }
    emit TxtRcvDatChanged(m_TxtRcvDat);
}

// Runs the event loop until the link is woken (a reception, a tick) or the
// deadline passes. Events are processed directly rather than in a nested
// QEventLoop: once the application has been asked to quit, a new loop's
// exec() returns at once and the wait would spin without ever seeing its
// time-out.
void CamLink::waitForLinkEvent(const QDeadlineTimer& deadline)
{
    m_woken = false;
    QTimer bound;
    bound.setSingleShot(true);
    bound.setTimerType(Qt::PreciseTimer);
    connect(&bound, &QTimer::timeout, this, [this] { m_woken = true; });
    bound.start(int(std::max<qint64>(0, deadline.remainingTime())));
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    while (!m_woken && !deadline.hasExpired())
        dispatcher->processEvents(QEventLoop::WaitForMoreEvents);
}

// The wait ends on the monotonic deadline, not on counted ticks: a wait of
// another window that runs inside this one cannot hold this bound back.
bool CamLink::waitForReply(const QDeadlineTimer& deadline)
{
    for (;;) {
        waitForLinkEvent(deadline);
        if (Rx_Received) {
            if (!Rx_OK) {
                m_failure = QStringLiteral("Receive data error.");
                return false;
            }
            // A reply can arrive over several polls; it is judged once it
            // holds a whole packet. Bytes behind the last packet end wait
            // for the rest of their packet but never spoil what came whole.
            if (m_completeLength > m_judgedLength) {
                m_judgedLength = m_completeLength;
                return true;
            }
            Rx_Received = false;
        }
        if (TimeOut_Count >= 1 || deadline.hasExpired()) {
            m_failure = QStringLiteral("No reply from the camera in time.");
            return false;
        }
    }
}

bool CamLink::Link_Wait(const QString& kind)
{
    clearReceived();
    resetLinkFlags();
    m_TimeOutTimer.setInterval(ReplyTimeoutMs);
    m_TimeOutTimer.setEnabled(true);

    const bool result =
        waitForReply(QDeadlineTimer(ReplyTimeoutMs, Qt::PreciseTimer)) && judged(kind);

    m_TimeOutTimer.setEnabled(false);
    return result;
}

bool CamLink::judged(const QString& kind)
{
    if (Link_CheckReply(kind))
        return true;
    if (m_failure.isEmpty())
        m_failure = QStringLiteral("Reply not accepted: %1").arg(completeReply());
    return false;
}

QString CamLink::ackPrefix() const
{
    return QString::number(Camera_Addr() + 8, 16).toUpper() + QStringLiteral("04");
}

QString CamLink::completionPrefix() const
{
    return QString::number(Camera_Addr() + 8, 16).toUpper() + QStringLiteral("05");
}

bool CamLink::completionFollows()
{
    // The ACK came alone: the completion follows when the camera has moved,
    // so it gets the long limit. The received text is kept, the completion is
    // appended behind the ACK.
    m_TimeOutTimer.setEnabled(false);
    resetLinkFlags();
    m_TimeOutTimer.setInterval(CompletionTimeoutMs);
    m_TimeOutTimer.setEnabled(true);
    // The caller (Link_Wait) disables the timer afterwards.
    return waitForReply(QDeadlineTimer(CompletionTimeoutMs, Qt::PreciseTimer)) &&
           completeReply().mid(6, 3) == completionPrefix();
}

QString CamLink::completeReply() const
{
    return m_TxtRcvDat.left(m_completeLength);
}

bool CamLink::Link_CheckReply(const QString& kind)
{
    const QString upper = kind.toUpper();
    const QString reply = completeReply();
    if (upper == QLatin1String("ADDSET"))
        return reply == AddressSetReply;
    if (upper == QLatin1String("CLEAR"))
        return reply == IfClearReply;
    if (upper == QLatin1String("INQ"))
        return reply.left(3) == completionPrefix();
    if (upper == QLatin1String("CMD")) {
        if (reply.left(3) != ackPrefix())
            return false;
        if (reply.mid(6, 3) == completionPrefix())
            return true;
        // Something other than the completion already came behind the ACK
        // (an error such as 90 61 41 FF): no completion will follow it.
        if (reply.size() > AckTextLength)
            return false;
        return completionFollows();
    }
    return false;
}

bool CamLink::Link_Init()
{
    return Link_Send(AddressSetPacket) && Link_Wait(QStringLiteral("ADDSET")) && Link_ClearTx() &&
           Link_Send(IfClearPacket) && Link_Wait(QStringLiteral("CLEAR")) && Link_ClearTx();
}

bool CamLink::Link_Transact(const QString& kind)
{
    // A second transaction started from within this one's wait would share
    // the port, the timer and the wait loop; it is refused instead.
    if (m_busy)
        return false;
    m_busy = true;
    m_failure.clear();
    bool result = false;
    if (Link_Open()) {
        const bool exchanged =
            Link_Init() && Link_Send(m_TxtSendDat) && Link_Wait(kind) && Link_ClearTx();
        if (!exchanged && m_failure.isEmpty())
            m_failure = m_LblStatus;
        const bool closed = Link_Close();
        result = exchanged && closed;
    }
    if (!result && m_failure.isEmpty())
        m_failure = m_LblStatus;
    m_busy = false;
    return result;
}

bool CamLink::Link_Inquire(const QString& kind)
{
    // Refused before the send box is touched: the transaction that is
    // running sends what its caller put there.
    if (m_busy)
        return false;
    const std::optional<QString> body = inquiryBody(kind);
    const int address = Camera_Addr();
    if (!body || address < FirstAddress || address > LastAddress)
        return false;
    setTxtSendDat(commandText(*body));
    return Link_Transact(QStringLiteral("INQ"));
}

bool CamLink::inquireAndCheck(const QString& kind, int charactersNeeded)
{
    // A reply too short for its fields is a failed inquiry, not empty values.
    return Link_Inquire(kind) && m_TxtRcvDat.size() >= charactersNeeded;
}

bool CamLink::Link_GetPanTilt(QString& pan, QString& tilt)
{
    pan.clear();
    tilt.clear();
    if (!inquireAndCheck(QStringLiteral("CPOS"), 12))
        return false;
    pan = m_TxtRcvDat.mid(4, 4);
    tilt = m_TxtRcvDat.mid(8, 4);
    return true;
}

bool CamLink::Link_GetZoom(QString& zoom)
{
    zoom.clear();
    if (!inquireAndCheck(QStringLiteral("ZPOS"), 8))
        return false;
    zoom = m_TxtRcvDat.mid(4, 4);
    return true;
}

bool CamLink::Link_GetAE(QString& mode)
{
    mode.clear();
    if (!inquireAndCheck(QStringLiteral("AE"), 5))
        return false;
    const QChar value = m_TxtRcvDat[4];
    if (value == u'0')
        mode = QStringLiteral("FA");
    else if (value == u'D')
        mode = QStringLiteral("BM");
    else
        return false;
    return true;
}

bool CamLink::Link_GetPower(QString& state)
{
    state.clear();
    if (!inquireAndCheck(QStringLiteral("ONOFF"), 5))
        return false;
    const QChar value = m_TxtRcvDat[4];
    if (value == u'2')
        state = QStringLiteral("ON");
    else if (value == u'3')
        state = QStringLiteral("OFF");
    else
        return false;
    return true;
}

void CamLink::Varro61_OnComm()
{
    if (m_Varro61->CommError() != 0) {
        // A line error: the reception is dropped, and a waiting wait runs
        // into its time-out.
        m_Varro61->setCommError(0);
        setStatus(m_Varro61->ReceiveSpoolClear() != 0
                      ? QStringLiteral("Receive spool clear OK.")
                      : QStringLiteral("Receive spool clear error."));
        return;
    }

    const std::int32_t waiting = m_Varro61->ReceiveSpoolSize();
    if (waiting <= 0)
        return;
    QByteArray bytes(waiting + 1, '\0');
    if (m_Varro61->ReceiveGetByte(bytes, waiting) != 0) {
        setStatus(QStringLiteral("Receive data OK."));
        if (!m_readFailed)
            Rx_OK = true;
    } else {
        setStatus(QStringLiteral("Receive data error."));
        m_readFailed = true;
        Rx_OK = false;
    }
    appendReceived(bytes.left(waiting));
    Rx_Received = true;
    m_woken = true;
}

void CamLink::TimeOutTimer_Timer()
{
    ++TimeOut_Count;
    m_woken = true;
}
