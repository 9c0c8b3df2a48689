/*
 * Implements the control's core: property puts clamp their value and announce it through
 * propertyChanged, and PortOpen opens the mapped device, configures the line, empties both spools
 * and starts a polling timer and a read notifier that both drive Timer1_Timer. Each tick moves
 * waiting bytes from the device into the receive ring and raises OnComm, to Qt slots and to
 * advised sinks, when ReceiveReqSize bytes wait or a first line error is recorded. SendPutByte
 * fills the send spool and SendStart drains it to the device. invoke routes late-bound calls by
 * dispatch id to the same members after converting their QVariant arguments.
 */
#include "serial/Varro6Core.h"

#include "serial/SerialPortMap.h"
#include "serial/Varro6MessageBox.h"

#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <array>

using namespace Varro6TypeInfo;

namespace {

// Shown for every refused open: an empty path, a port already open here, or a device that open()
// rejects.
const QString NoSuchPortText =
    QStringLiteral("指定したポートがシステムに有りません。または既に使用されています。");
// Shown only when configure reports Unsupported; a failed system call returns 0 without a box.
const QString UnsupportedSettingsText =
    QStringLiteral("このポートは指定した通信設定がサポートされていません。");

// A rate not listed in baudRates(), such as 9601, is not rounded to a neighbour; setBaudRate then
// falls back to Baud_9600bps.
bool isSettableBaud(std::int32_t value)
{
    const auto rates = baudRates();
    return std::find(rates.begin(), rates.end(), value) != rates.end();
}

} // namespace

// The timer is a child of this object and is destroyed with it; it is only given its interval here
// and is started by PortOpen.
Varro6Core::Varro6Core(QObject* parent) : QObject(parent), m_Timer1(new QTimer(this))
{
    m_Timer1->setInterval(DefaultPollInterval);
    connect(m_Timer1, &QTimer::timeout, this, &Varro6Core::Timer1_Timer);
}

Varro6Core::~Varro6Core() = default;

void Varro6Core::notifyChanged(std::int32_t dispid)
{
    emit propertyChanged(dispid);
}

void Varro6Core::setPortNumber(std::int32_t value)
{
    // For example 0 becomes 1 and 12 becomes 8; like every put here, propertyChanged is emitted
    // even when the stored value does not change.
    m_PortNumber = std::clamp<std::int32_t>(value, 1, 8);
    notifyChanged(DISPID_PortNumber);
}

void Varro6Core::setBaudRate(std::int32_t value)
{
    m_BaudRate = isSettableBaud(value) ? value : Baud_9600bps;
    notifyChanged(DISPID_BaudRate);
}

void Varro6Core::setDataLen(std::int32_t value)
{
    // Values outside the range snap to the nearer bound, unlike parity, which falls back to none.
    m_DataLen = std::clamp<std::int32_t>(value, Data7bit, Data8bit);
    notifyChanged(DISPID_DataLen);
}

void Varro6Core::setStopBitLen(std::int32_t value)
{
    m_StopBitLen = std::clamp<std::int32_t>(value, Onebit, Twobit);
    notifyChanged(DISPID_StopBitLen);
}

void Varro6Core::setParityBit(std::int32_t value)
{
    // An out-of-range parity is replaced by none, not by the nearest bound.
    m_ParityBit = (value >= NO_parity && value <= EVEN_parity) ? value : NO_parity;
    notifyChanged(DISPID_ParityBit);
}

void Varro6Core::setHandShaking(std::int32_t value)
{
    // Any value outside 0 up to RTS becomes Auto.
    const bool known = value >= 0 && value <= static_cast<std::int32_t>(HandShakingList::RTS);
    m_HandShaking = known ? value : static_cast<std::int32_t>(HandShakingList::Auto);
    notifyChanged(DISPID_HandShaking);
}

void Varro6Core::setRTSEnable(std::int32_t value)
{
    // Any nonzero value (a host's True is -1) switches RTS on.
    const std::int32_t on = value != 0 ? 1 : 0;
    // The line is driven at once only when the value actually changes and handshaking is the
    // manual RTS mode; in every other case the value only reaches the device at the next
    // configure, through LineSettings.rtsOn.
    if (on != m_RTSEnable) {
        m_RTSEnable = on;
        if (m_HandShaking == static_cast<std::int32_t>(HandShakingList::RTS))
            m_device.setRts(on == 1);
    }
    notifyChanged(DISPID_RTSEnable);
}

void Varro6Core::setReceiveReqSize(std::int32_t value)
{
    // The threshold may not exceed what the ring can hold at once; a larger one could never be
    // reached, so OnComm would never fire for data.
    m_ReceiveReqSize = std::clamp<std::int32_t>(value, 1, ReceiveRing::MaxWaiting);
    notifyChanged(DISPID_ReceiveReqSize);
}

void Varro6Core::setCommError(std::int32_t value)
{
    // Stored as given; a host writing 0 acknowledges the error, which lets Timer1_Timer record the
    // next error and re-enables the arrival notifier.
    m_CommError = value;
    notifyChanged(DISPID_CommError);
}

void Varro6Core::setTxTimeOut(std::int32_t value)
{
    // Total budget in milliseconds for one SendStart's writeAll, kept within 1 to 10000.
    m_TxTimeOut = std::clamp<std::int32_t>(value, 1, 10000);
    notifyChanged(DISPID_TxTimeOut);
}

std::int32_t Varro6Core::ReceiveSpoolSize() const
{
    return m_receive.waiting();
}

std::int32_t Varro6Core::SendSpoolSize() const
{
    return m_send.length();
}

QString Varro6Core::devicePath() const
{
    // Looked up on each call, so an edited ports.conf applies at the next PortOpen.
    return SerialPortMap::devicePath(m_PortNumber);
}

std::int32_t Varro6Core::PortOpen()
{
    // A second open of a held port is refused as the device refuses a second user.
    const QString path = devicePath();
    // isPortOpen is tested first, so a second PortOpen never opens another descriptor over the one
    // held.
    if (isPortOpen() || path.isEmpty() || !m_device.open(path.toStdString())) {
        reportError(NoSuchPortText);
        return 0;
    }
    // A port that cannot be set up is closed again at once: the host gets 0
    // and no descriptor stays behind that nobody would ever close.
    if (configureLine() == 0 || SendSpoolClear() == 0 || ReceiveSpoolClear() == 0) {
        // Clearing both spools after configuring drops bytes the device already buffered and any
        // send bytes left from an earlier session.
        closeDevice();
        return 0;
    }
    // The notifier is created only once the descriptor exists, and its activation runs the same
    // tick as the timer.
    m_Timer1->start();
    m_arrival = new QSocketNotifier(m_device.fd(), QSocketNotifier::Read, this);
    connect(m_arrival, &QSocketNotifier::activated, this, &Varro6Core::Timer1_Timer);
    return 1;
}

void Varro6Core::reportError(const QString& text)
{
    // With boxes off the failing method still returns 0; only the box is skipped.
    if (m_errorBoxesShown)
        Varro6MessageBox::show(MessageBoxHook::Icon::Warning, text);
}

// Copies the current properties into LineSettings; a Failed result returns 0 without a box, and
// the errno stays in the device's lastError().
std::int32_t Varro6Core::configureLine()
{
    SerialDevice::LineSettings line;
    line.baudRate = m_BaudRate;
    line.dataBits = m_DataLen;
    line.stopBits = m_StopBitLen;
    line.parity = m_ParityBit;
    line.handShaking = m_HandShaking;
    line.rtsOn = m_RTSEnable == 1;
    switch (m_device.configure(line)) {
    case SerialDevice::ConfigureResult::Ok:
        return 1;
    case SerialDevice::ConfigureResult::Unsupported:
        reportError(UnsupportedSettingsText);
        return 0;
    case SerialDevice::ConfigureResult::Failed:
        break;
    }
    return 0;
}

void Varro6Core::closeDevice()
{
    // Timer and notifier are stopped before the descriptor is closed, so no tick reads from a
    // closed descriptor.
    m_Timer1->stop();
    // A host may close the port from its OnComm handler, which runs inside
    // the notifier's own signal: it goes later, switched off at once.
    if (m_arrival) {
        m_arrival->setEnabled(false);
        m_arrival->deleteLater();
        m_arrival = nullptr;
    }
    m_device.close();
}

std::int32_t Varro6Core::PortClose()
{
    // Closing a port that is not open returns 0 and changes nothing.
    if (!isPortOpen())
        return 0;
    closeDevice();
    return 1;
}

std::int32_t Varro6Core::SendSpoolClear()
{
    // The spool is emptied even when the port is closed; only the result reports 0 then.
    m_send.clear();
    return isPortOpen() && m_device.discardOutput() ? 1 : 0;
}

std::int32_t Varro6Core::ReceiveSpoolClear()
{
    // The ring is emptied even when the port is closed; the result is 1 only when the device also
    // discards its pending input.
    m_receive.clear();
    return isPortOpen() && m_device.discardInput() ? 1 : 0;
}

std::int32_t Varro6Core::SendPutByte(const QByteArray& SData, std::int32_t SLen)
{
    // The count may not reach past the array the host handed over.
    if (SLen > SData.size())
        return 0;
    return SendPutByte(reinterpret_cast<const std::uint8_t*>(SData.constData()), SLen);
}

std::int32_t Varro6Core::SendPutByte(const std::uint8_t* SData, std::int32_t SLen)
{
    // A negative count, or a null pointer with a positive count, is refused; a null pointer with a
    // count of 0 passes on as an empty span.
    if (SLen < 0 || (SData == nullptr && SLen > 0))
        return 0;
    return m_send.append({SData, static_cast<std::size_t>(SLen)}) ? 1 : 0;
}

std::int32_t Varro6Core::SendStart()
{
    if (m_send.isEmpty() || !isPortOpen())
        return 0;
    // For example, with 100 bytes spooled and 60 written before the time-out, consume(60) leaves
    // 40 and the call returns 0; the next SendStart sends only those 40.
    const int written = m_device.writeAll(m_send.bytes(), m_TxTimeOut);
    // Whatever went out is gone from the spool, so that a second SendStart
    // after a time-out does not put the same bytes on the line twice.
    m_send.consume(written);
    return m_send.isEmpty() ? 1 : 0;
}

std::int32_t Varro6Core::ReceiveGetByte(QByteArray& RData, std::int32_t RLen)
{
    // All or nothing: with 10 bytes waiting, RLen 12 returns 0 and takes nothing, while RLen 0
    // passes.
    if (RLen < 0 || RLen > m_receive.waiting())
        return 0;
    // RData only grows: an array of 20 bytes with RLen 5 keeps its bytes 5 to 19 as they were.
    if (RData.size() < RLen)
        RData.resize(RLen);
    auto* into = reinterpret_cast<std::uint8_t*>(RData.data());
    return m_receive.take({into, static_cast<std::size_t>(RLen)}) ? 1 : 0;
}

bool Varro6Core::isPolling() const
{
    return m_Timer1->isActive();
}

int Varro6Core::pollInterval() const
{
    return m_Timer1->interval();
}

void Varro6Core::setPollIntervalForTesting(int milliseconds)
{
    // Kept at 1 ms or more.
    m_Timer1->setInterval(std::max(1, milliseconds));
}

void Varro6Core::Timer1_Timer()
{
    // A design-mode host or a closed port makes the tick a no-op, whether the timer or the
    // notifier called it.
    if (m_designMode || !isPortOpen())
        return;
    bool marked = false;
    // Reading no more than the ring's free space means the append below always fits whole; with
    // the ring full, nothing is read and bytes stay in the device.
    const int room = m_receive.freeSpace();
    if (room > 0) {
        // Stack buffer sized to the ring's MaxWaiting; only the first room bytes are offered to
        // the read.
        std::array<std::uint8_t, ReceiveRing::MaxWaiting> buffer;
        const int got = m_device.readAvailable({buffer.data(), static_cast<std::size_t>(room)});
        if (got < 0) {
            // Only the first error is kept until the host acknowledges it.
            if (m_CommError == 0) {
                m_CommError = m_device.lastError();
                marked = true;
            }
        } else {
            // A read of 0 bytes appends nothing.
            m_receive.append({buffer.data(), static_cast<std::size_t>(got)});
        }
    }
    // Checked on every tick, so OnComm repeats each tick for as long as enough bytes wait: with
    // ReceiveReqSize 4 and 6 bytes waiting it fires until the host takes them.
    if (m_receive.waiting() >= m_ReceiveReqSize)
        marked = true;
    // A full ring or a failed line would wake the notifier on every pass;
    // then only the timer polls, as before.
    if (m_arrival)
        m_arrival->setEnabled(m_receive.freeSpace() > 0 && m_CommError == 0);
    if (marked)
        raiseOnComm();
}

void Varro6Core::raiseOnComm()
{
    // A Qt slot connected to OnComm may destroy the core; the guard then skips the sinks instead
    // of touching a deleted object.
    QPointer<Varro6Core> self(this);
    emit OnComm();
    if (self.isNull())
        return;
    // A sink may unadvise itself while it runs.
    const auto sinks = m_sinks;
    // Each sink is called with the OnComm dispatch id and an empty argument list, in cookie order.
    for (const auto& [cookie, sink] : sinks)
        sink(DISPID_OnComm, {});
}

int Varro6Core::advise(EventSink sink)
{
    // Cookies start at 1 and only increase, so none is handed out twice; unadvise with an unknown
    // cookie erases nothing.
    const int cookie = m_nextCookie++;
    m_sinks.emplace(cookie, std::move(sink));
    return cookie;
}

void Varro6Core::unadvise(int cookie)
{
    m_sinks.erase(cookie);
}

Varro6Core::PropertyBag Varro6Core::saveProperties() const
{
    // The two spool sizes are live counts at the moment of saving, not stored settings.
    return {
        {QStringLiteral("PortNumber"), m_PortNumber},
        {QStringLiteral("BaudRate"), m_BaudRate},
        {QStringLiteral("DataLen"), m_DataLen},
        {QStringLiteral("StopBitLen"), m_StopBitLen},
        {QStringLiteral("ParityBit"), m_ParityBit},
        {QStringLiteral("HandShaking"), m_HandShaking},
        {QStringLiteral("RTSEnable"), m_RTSEnable},
        {QStringLiteral("ReceiveReqSize"), m_ReceiveReqSize},
        {QStringLiteral("ReceiveSpoolSize"), ReceiveSpoolSize()},
        {QStringLiteral("CommError"), m_CommError},
        {QStringLiteral("TxTimeOut"), m_TxTimeOut},
        {QStringLiteral("SendSpoolSize"), SendSpoolSize()},
    };
}

Varro6Core::PropertyBag Varro6Core::defaultProperties()
{
    // The same values as the member initializers in the header.
    return {
        {QStringLiteral("PortNumber"), 1},       {QStringLiteral("BaudRate"), 9600},
        {QStringLiteral("DataLen"), 8},          {QStringLiteral("StopBitLen"), 0},
        {QStringLiteral("ParityBit"), 0},        {QStringLiteral("HandShaking"), 1},
        {QStringLiteral("RTSEnable"), 1},        {QStringLiteral("ReceiveReqSize"), 1},
        {QStringLiteral("ReceiveSpoolSize"), 0}, {QStringLiteral("CommError"), 0},
        {QStringLiteral("TxTimeOut"), 4000},     {QStringLiteral("SendSpoolSize"), 0},
    };
}

void Varro6Core::loadProperties(const PropertyBag& bag)
{
    // Linear search; with a duplicated key the first entry wins.
    auto valueOf = [&bag](const QString& key, std::int32_t fallback) {
        const auto it = std::find_if(bag.begin(), bag.end(),
                                     [&key](const auto& entry) { return entry.first == key; });
        return it == bag.end() ? fallback : it->second;
    };
    m_PortNumber = valueOf(QStringLiteral("PortNumber"), 1);
    m_BaudRate = valueOf(QStringLiteral("BaudRate"), 9600);
    m_DataLen = valueOf(QStringLiteral("DataLen"), 8);
    m_StopBitLen = valueOf(QStringLiteral("StopBitLen"), 0);
    m_ParityBit = valueOf(QStringLiteral("ParityBit"), 0);
    m_HandShaking = valueOf(QStringLiteral("HandShaking"), 1);
    m_RTSEnable = valueOf(QStringLiteral("RTSEnable"), 1);
    m_ReceiveReqSize = valueOf(QStringLiteral("ReceiveReqSize"), 1);
    m_CommError = valueOf(QStringLiteral("CommError"), 0);
    m_TxTimeOut = valueOf(QStringLiteral("TxTimeOut"), 4000);
    // ReceiveSpoolSize and SendSpoolSize are counts of the spools, which
    // always start empty here; the stored numbers have nothing to describe.
    m_Timer1->stop();
}

namespace {

// Accepts whatever QVariant converts to a 64-bit integer, then rejects values outside 32 bits:
// 3000000000 fails instead of wrapping.
bool toInt32(const QVariant& value, std::int32_t* out)
{
    bool ok = false;
    const qlonglong wide = value.toLongLong(&ok);
    if (!ok || wide < std::numeric_limits<std::int32_t>::min() ||
        wide > std::numeric_limits<std::int32_t>::max())
        return false;
    *out = static_cast<std::int32_t>(wide);
    return true;
}

// A byte array argument arrives as bytes or as a list of small numbers.
bool toBytes(const QVariant& value, QByteArray* out)
{
    // A byte array is taken as it is; a list needs every element in 0 to 255, and an element such
    // as 256 fails the whole conversion.
    if (value.typeId() == QMetaType::QByteArray) {
        *out = value.toByteArray();
        return true;
    }
    if (value.typeId() != QMetaType::QVariantList)
        return false;
    out->clear();
    for (const QVariant& element : value.toList()) {
        std::int32_t byte = 0;
        if (!toInt32(element, &byte) || byte < 0 || byte > 255)
            return false;
        out->append(static_cast<char>(byte));
    }
    return true;
}

} // namespace

Varro6Core::InvokeResult Varro6Core::invoke(std::int32_t dispid, InvokeKind kind,
                                            QVariantList& args)
{
    // Events are announced to sinks, not called, so their ids count as unknown here.
    const auto member = memberById(dispid);
    if (!member || member->kind == MemberKind::Event)
        return {InvokeStatus::UnknownMember, {}};
    if (member->kind == MemberKind::Method) {
        // A method accepts any call kind except a property put.
        if (kind == InvokeKind::PropertyPut)
            return {InvokeStatus::WrongKind, {}};
        return invokeMethod(dispid, args);
    }
    return invokeProperty(dispid, kind, args);
}

Varro6Core::InvokeResult Varro6Core::invokeProperty(std::int32_t dispid, InvokeKind kind,
                                                    QVariantList& args)
{
    using Getter = std::int32_t (Varro6Core::*)() const;
    using Setter = void (Varro6Core::*)(std::int32_t);
    struct Accessor
    {
        std::int32_t dispid;
        Getter get;
        Setter set; // null for read-only members
    };
    // A null setter marks a read-only member: its put returns WrongKind before any argument is
    // looked at.
    static const std::array<Accessor, 12> accessors{{
        {DISPID_PortNumber, &Varro6Core::PortNumber, &Varro6Core::setPortNumber},
        {DISPID_BaudRate, &Varro6Core::BaudRate, &Varro6Core::setBaudRate},
        {DISPID_DataLen, &Varro6Core::DataLen, &Varro6Core::setDataLen},
        {DISPID_StopBitLen, &Varro6Core::StopBitLen, &Varro6Core::setStopBitLen},
        {DISPID_ParityBit, &Varro6Core::ParityBit, &Varro6Core::setParityBit},
        {DISPID_HandShaking, &Varro6Core::HandShaking, &Varro6Core::setHandShaking},
        {DISPID_RTSEnable, &Varro6Core::RTSEnable, &Varro6Core::setRTSEnable},
        {DISPID_ReceiveReqSize, &Varro6Core::ReceiveReqSize, &Varro6Core::setReceiveReqSize},
        {DISPID_ReceiveSpoolSize, &Varro6Core::ReceiveSpoolSize, nullptr},
        {DISPID_CommError, &Varro6Core::CommError, &Varro6Core::setCommError},
        {DISPID_TxTimeOut, &Varro6Core::TxTimeOut, &Varro6Core::setTxTimeOut},
        {DISPID_SendSpoolSize, &Varro6Core::SendSpoolSize, nullptr},
    }};
    const auto it = std::find_if(accessors.begin(), accessors.end(),
                                 [dispid](const Accessor& a) { return a.dispid == dispid; });
    if (it == accessors.end())
        return {InvokeStatus::UnknownMember, {}};
    // Every kind other than a put reads the property, and args are not inspected.
    if (kind != InvokeKind::PropertyPut)
        return {InvokeStatus::Ok, QVariant::fromValue((this->*(it->get))())};
    if (it->set == nullptr)
        return {InvokeStatus::WrongKind, {}};
    std::int32_t value = 0;
    // A put needs exactly one argument that fits in 32 bits; the setter then clamps it like a
    // direct call.
    if (args.size() != 1 || !toInt32(args.front(), &value))
        return {InvokeStatus::BadArguments, {}};
    (this->*(it->set))(value);
    return {InvokeStatus::Ok, {}};
}

Varro6Core::InvokeResult Varro6Core::invokeMethod(std::int32_t dispid, QVariantList& args)
{
    auto result = [](std::int32_t value) {
        return InvokeResult{InvokeStatus::Ok, QVariant::fromValue(value)};
    };
    // The two byte methods take an array and a length; every other method takes no arguments.
    const bool takesBytes = dispid == DISPID_SendPutByte || dispid == DISPID_ReceiveGetByte;
    if (args.size() != (takesBytes ? 2 : 0))
        return {InvokeStatus::BadArguments, {}};
    switch (dispid) {
    case DISPID_ReceiveSpoolClear:
        return result(ReceiveSpoolClear());
    case DISPID_SendSpoolClear:
        return result(SendSpoolClear());
    case DISPID_SendStart:
        return result(SendStart());
    case DISPID_PortOpen:
        return result(PortOpen());
    case DISPID_PortClose:
        return result(PortClose());
    default:
        break;
    }
    QByteArray bytes;
    std::int32_t length = 0;
    // A null args[0] stands for an empty array; anything else must convert through toBytes.
    if (!toInt32(args[1], &length) || (!args[0].isNull() && !toBytes(args[0], &bytes)))
        return {InvokeStatus::BadArguments, {}};
    if (dispid == DISPID_SendPutByte)
        return result(SendPutByte(bytes, length));
    // The array is written back into args[0] whatever the result, so on a refused call the caller
    // gets its converted input back.
    const std::int32_t taken = ReceiveGetByte(bytes, length);
    args[0] = bytes;
    return result(taken);
}
