/*
 * Implements the host-facing serial control as a widget that forwards every property, method and
 * plumbing call to the Varro6Core it owns. The constructor routes the core's message boxes to
 * dialogs, relays the core's OnComm and propertyChanged signals as the widget's own, and fixes the
 * widget's size from the icon size in twips and the screen's logical DPI. Each member just returns
 * or passes on what the core gives, so behaviour, clamping and return codes are the core's.
 */
#include "serial/Varro6.h"

#include "base/ui/DialogMessageBox.h"
#include "serial/Varro6MessageBox.h"

// The members are defined here, not inline, so that libVarro6 keeps
// exporting every name of the control that hosts were linked against.

namespace {

// The control has no surface of its own; it keeps the size of its icon,
// 512 twips square (a twip is 1/1440 inch).
constexpr int ControlSizeTwips = 512;
constexpr int TwipsPerInch = 1440;

} // namespace

Varro6::Varro6(QWidget* parent) : QWidget(parent)
{
    // With windows, the control's boxes are dialogs wherever there is a display.
    Varro6MessageBox::hook().setFallback(DialogMessageBox::show);
    // Signal-to-signal connections, so a host connected only to the widget still sees every OnComm
    // and every property change the core announces.
    connect(&m_core, &Varro6Core::OnComm, this, &Varro6::OnComm);
    connect(&m_core, &Varro6Core::propertyChanged, this, &Varro6::propertyChanged);
    // Multiplying before dividing keeps the fraction until the end: at 96 DPI the side is 512 * 96
    // / 1440 = 49152 / 1440, truncated to 34 pixels; at 144 DPI it is 51.
    const int side = ControlSizeTwips * logicalDpiX() / TwipsPerInch;
    setFixedSize(side, side);
}

// The core is a plain member, so it is destroyed with the widget, and its SerialDevice member
// closes the descriptor in its own destructor.
Varro6::~Varro6() = default;

std::int32_t Varro6::PortNumber() const
{
    return m_core.PortNumber();
}

void Varro6::setPortNumber(std::int32_t value)
{
    m_core.setPortNumber(value);
}

std::int32_t Varro6::BaudRate() const
{
    return m_core.BaudRate();
}

void Varro6::setBaudRate(std::int32_t value)
{
    m_core.setBaudRate(value);
}

std::int32_t Varro6::DataLen() const
{
    return m_core.DataLen();
}

void Varro6::setDataLen(std::int32_t value)
{
    m_core.setDataLen(value);
}

std::int32_t Varro6::StopBitLen() const
{
    return m_core.StopBitLen();
}

void Varro6::setStopBitLen(std::int32_t value)
{
    m_core.setStopBitLen(value);
}

std::int32_t Varro6::ParityBit() const
{
    return m_core.ParityBit();
}

void Varro6::setParityBit(std::int32_t value)
{
    m_core.setParityBit(value);
}

std::int32_t Varro6::HandShaking() const
{
    return m_core.HandShaking();
}

void Varro6::setHandShaking(std::int32_t value)
{
    m_core.setHandShaking(value);
}

std::int32_t Varro6::RTSEnable() const
{
    return m_core.RTSEnable();
}

void Varro6::setRTSEnable(std::int32_t value)
{
    m_core.setRTSEnable(value);
}

std::int32_t Varro6::ReceiveReqSize() const
{
    return m_core.ReceiveReqSize();
}

void Varro6::setReceiveReqSize(std::int32_t value)
{
    m_core.setReceiveReqSize(value);
}

std::int32_t Varro6::CommError() const
{
    return m_core.CommError();
}

void Varro6::setCommError(std::int32_t value)
{
    m_core.setCommError(value);
}

std::int32_t Varro6::TxTimeOut() const
{
    return m_core.TxTimeOut();
}

void Varro6::setTxTimeOut(std::int32_t value)
{
    m_core.setTxTimeOut(value);
}

std::int32_t Varro6::ReceiveSpoolSize() const
{
    return m_core.ReceiveSpoolSize();
}

std::int32_t Varro6::SendSpoolSize() const
{
    return m_core.SendSpoolSize();
}

std::int32_t Varro6::PortOpen()
{
    return m_core.PortOpen();
}

std::int32_t Varro6::PortClose()
{
    return m_core.PortClose();
}

std::int32_t Varro6::SendSpoolClear()
{
    return m_core.SendSpoolClear();
}

std::int32_t Varro6::ReceiveSpoolClear()
{
    return m_core.ReceiveSpoolClear();
}

// Both overloads reach the core, which refuses a count longer than the QByteArray, or a null
// pointer with a positive count.
std::int32_t Varro6::SendPutByte(const QByteArray& SData, std::int32_t SLen)
{
    return m_core.SendPutByte(SData, SLen);
}

std::int32_t Varro6::SendPutByte(const std::uint8_t* SData, std::int32_t SLen)
{
    return m_core.SendPutByte(SData, SLen);
}

std::int32_t Varro6::SendStart()
{
    return m_core.SendStart();
}

// The core may enlarge RData to RLen bytes, so the caller's array can come back longer than it
// went in.
std::int32_t Varro6::ReceiveGetByte(QByteArray& RData, std::int32_t RLen)
{
    return m_core.ReceiveGetByte(RData, RLen);
}

bool Varro6::isPortOpen() const
{
    return m_core.isPortOpen();
}

QString Varro6::devicePath() const
{
    return m_core.devicePath();
}

bool Varro6::isPolling() const
{
    return m_core.isPolling();
}

int Varro6::pollInterval() const
{
    return m_core.pollInterval();
}

// The core keeps the interval at 1 ms or more.
void Varro6::setPollIntervalForTesting(int milliseconds)
{
    m_core.setPollIntervalForTesting(milliseconds);
}

void Varro6::setDesignMode(bool designMode)
{
    m_core.setDesignMode(designMode);
}

bool Varro6::designMode() const
{
    return m_core.designMode();
}

void Varro6::setErrorBoxesShown(bool shown)
{
    m_core.setErrorBoxesShown(shown);
}

bool Varro6::errorBoxesShown() const
{
    return m_core.errorBoxesShown();
}

Varro6::PropertyBag Varro6::saveProperties() const
{
    return m_core.saveProperties();
}

void Varro6::loadProperties(const PropertyBag& bag)
{
    m_core.loadProperties(bag);
}

// Static, so a host can read the defaults without creating a widget.
Varro6::PropertyBag Varro6::defaultProperties()
{
    return Varro6Core::defaultProperties();
}

// args is passed by reference so that ReceiveGetByte's byte array, written into args[0] by the
// core, reaches the caller.
Varro6::InvokeResult Varro6::invoke(std::int32_t dispid, InvokeKind kind, QVariantList& args)
{
    return m_core.invoke(dispid, kind, args);
}

// The core keeps the sink until unadvise is called with the cookie returned here.
int Varro6::advise(EventSink sink)
{
    return m_core.advise(std::move(sink));
}

void Varro6::unadvise(int cookie)
{
    m_core.unadvise(cookie);
}
