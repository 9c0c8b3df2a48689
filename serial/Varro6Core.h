#pragma once

#include "base/Dispatch.h"
#include "serial/ReceiveRing.h"
#include "serial/SendSpool.h"
#include "serial/SerialDevice.h"
#include "serial/Varro6TypeInfo.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>
#include <cstdint>
#include <functional>
#include <map>
#include <utility>

class QSocketNotifier;
class QTimer;

// The serial-port control's core, on Qt Core alone: one RS-232 port as a
// send spool and a receive spool. Bytes put with SendPutByte go out on
// SendStart; bytes arriving on the line are gathered by a 55 ms polling
// timer, and at once when they arrive; OnComm tells the host that at least
// ReceiveReqSize of them wait (or that a line error was recorded).
// Methods return 1 on success and 0 on failure; property puts clamp.
// A program without windows uses it as it is; the widget Varro6 embeds it
// for hosts that place the control on a form.
class Q_DECL_EXPORT Varro6Core : public QObject
{
    Q_OBJECT

public:
    static constexpr int ReceiveRingSize = ReceiveRing::Capacity; // 5120, at most 5119 wait
    static constexpr int SendSpoolCapacity = SendSpool::Capacity; // 4096, at most 4094 fit
    static constexpr int DefaultPollInterval = 55;

    explicit Varro6Core(QObject* parent = nullptr);
    ~Varro6Core() override;

    // Properties of _Varro6; each put clamps as the control always did and
    // emits propertyChanged with the member's dispatch id.
    std::int32_t PortNumber() const { return m_PortNumber; }
    void setPortNumber(std::int32_t value);
    std::int32_t BaudRate() const { return m_BaudRate; }
    void setBaudRate(std::int32_t value);
    std::int32_t DataLen() const { return m_DataLen; }
    void setDataLen(std::int32_t value);
    std::int32_t StopBitLen() const { return m_StopBitLen; }
    void setStopBitLen(std::int32_t value);
    std::int32_t ParityBit() const { return m_ParityBit; }
    void setParityBit(std::int32_t value);
    std::int32_t HandShaking() const { return m_HandShaking; }
    void setHandShaking(std::int32_t value);
    std::int32_t RTSEnable() const { return m_RTSEnable; }
    void setRTSEnable(std::int32_t value);
    std::int32_t ReceiveReqSize() const { return m_ReceiveReqSize; }
    void setReceiveReqSize(std::int32_t value);
    std::int32_t CommError() const { return m_CommError; }
    void setCommError(std::int32_t value);
    std::int32_t TxTimeOut() const { return m_TxTimeOut; }
    void setTxTimeOut(std::int32_t value);
    // Read only: bytes waiting in the receive spool / bytes in the send spool.
    std::int32_t ReceiveSpoolSize() const;
    std::int32_t SendSpoolSize() const;

    // Methods of _Varro6.
    std::int32_t PortOpen();
    std::int32_t PortClose();
    std::int32_t SendSpoolClear();
    std::int32_t ReceiveSpoolClear();
    // Appends SData[0 .. SLen-1] to the send spool when it fits whole.
    std::int32_t SendPutByte(const QByteArray& SData, std::int32_t SLen);
    std::int32_t SendPutByte(const std::uint8_t* SData, std::int32_t SLen);
    // Writes the whole send spool to the port, bounded by TxTimeOut.
    std::int32_t SendStart();
    // Takes RLen waiting bytes into RData[0 .. RLen-1] when that many wait;
    // RData grows to RLen elements when it is shorter.
    std::int32_t ReceiveGetByte(QByteArray& RData, std::int32_t RLen);

    // Our own plumbing below.

    bool isPortOpen() const { return m_device.isOpen(); }
    // The device path the port number maps to (see SerialPortMap).
    QString devicePath() const;

    // The polling timer (Timer1): enabled only while the port is open.
    bool isPolling() const;
    int pollInterval() const;
    // Tests only: shortens the polling period so that ticks come quickly.
    void setPollIntervalForTesting(int milliseconds);

    // While the host is in design mode the polling tick does nothing.
    void setDesignMode(bool designMode) { m_designMode = designMode; }
    bool designMode() const { return m_designMode; }

    // An unattended host turns the control's error boxes off and reports the
    // failure itself: the method still returns 0, but nothing waits for a
    // click.
    void setErrorBoxesShown(bool shown) { m_errorBoxesShown = shown; }
    bool errorBoxesShown() const { return m_errorBoxesShown; }

    // Property bag: keys in the order the control saves them, with values.
    using PropertyBag = QList<std::pair<QString, std::int32_t>>;
    PropertyBag saveProperties() const;
    // Missing keys take their defaults; values are stored as they are (no
    // clamping). Loading disables the polling timer.
    void loadProperties(const PropertyBag& bag);
    static PropertyBag defaultProperties();

    // Late binding by dispatch id, the way a script host calls the control.
    using InvokeKind = ::InvokeKind;
    using InvokeStatus = ::InvokeStatus;
    using InvokeResult = ::InvokeResult;
    // args are the call's arguments in order; ReceiveGetByte writes its byte
    // array back into args[0]. A put takes its value from args[0].
    InvokeResult invoke(std::int32_t dispid, InvokeKind kind, QVariantList& args);

    // Event sinks of __Varro6: each is called with the event's dispatch id.
    using EventSink = std::function<void(std::int32_t dispid, const QVariantList& args)>;
    int advise(EventSink sink);
    void unadvise(int cookie);

signals:
    // __Varro6 event 1: enough bytes wait, or a line error was recorded.
    void OnComm();
    // A property put told the container that this member changed.
    void propertyChanged(std::int32_t dispid);

private:
    void Timer1_Timer();
    std::int32_t configureLine();
    void closeDevice();
    void notifyChanged(std::int32_t dispid);
    void reportError(const QString& text);
    void raiseOnComm();
    InvokeResult invokeProperty(std::int32_t dispid, InvokeKind kind, QVariantList& args);
    InvokeResult invokeMethod(std::int32_t dispid, QVariantList& args);

    std::int32_t m_PortNumber = 1;
    std::int32_t m_BaudRate = 9600;
    std::int32_t m_DataLen = 8;
    std::int32_t m_StopBitLen = 0;
    std::int32_t m_ParityBit = 0;
    std::int32_t m_HandShaking = 1;
    std::int32_t m_RTSEnable = 1;
    std::int32_t m_ReceiveReqSize = 1;
    std::int32_t m_CommError = 0;
    std::int32_t m_TxTimeOut = 4000;

    SerialDevice m_device;
    ReceiveRing m_receive;
    SendSpool m_send;
    QTimer* m_Timer1 = nullptr;
    // Polls at once when bytes arrive, so a host waiting for a reply need
    // not wait for the next tick; the timer still polls on its own.
    QSocketNotifier* m_arrival = nullptr;
    bool m_designMode = false;
    bool m_errorBoxesShown = true;
    std::map<int, EventSink> m_sinks;
    int m_nextCookie = 1;
};
