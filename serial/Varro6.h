#pragma once

#include "serial/Varro6Core.h"

#include <QWidget>

// The serial-port control as a host places it on a form: a widget with the
// size of the control's icon that never draws, over its core (Varro6Core),
// which does all the work. The members are the core's, so a host sees the
// control as it always was; a program without windows uses the core alone.
// Where there is a display, the control's boxes are dialogs.
class Q_DECL_EXPORT Varro6 : public QWidget
{
    Q_OBJECT

public:
    static constexpr int ReceiveRingSize = Varro6Core::ReceiveRingSize;
    static constexpr int SendSpoolCapacity = Varro6Core::SendSpoolCapacity;
    static constexpr int DefaultPollInterval = Varro6Core::DefaultPollInterval;

    using PropertyBag = Varro6Core::PropertyBag;
    using InvokeKind = Varro6Core::InvokeKind;
    using InvokeStatus = Varro6Core::InvokeStatus;
    using InvokeResult = Varro6Core::InvokeResult;
    using EventSink = Varro6Core::EventSink;

    explicit Varro6(QWidget* parent = nullptr);
    ~Varro6() override;

    Varro6Core& core() { return m_core; }
    const Varro6Core& core() const { return m_core; }

    // Properties of _Varro6 (see Varro6Core for the clamps).
    std::int32_t PortNumber() const;
    void setPortNumber(std::int32_t value);
    std::int32_t BaudRate() const;
    void setBaudRate(std::int32_t value);
    std::int32_t DataLen() const;
    void setDataLen(std::int32_t value);
    std::int32_t StopBitLen() const;
    void setStopBitLen(std::int32_t value);
    std::int32_t ParityBit() const;
    void setParityBit(std::int32_t value);
    std::int32_t HandShaking() const;
    void setHandShaking(std::int32_t value);
    std::int32_t RTSEnable() const;
    void setRTSEnable(std::int32_t value);
    std::int32_t ReceiveReqSize() const;
    void setReceiveReqSize(std::int32_t value);
    std::int32_t CommError() const;
    void setCommError(std::int32_t value);
    std::int32_t TxTimeOut() const;
    void setTxTimeOut(std::int32_t value);
    std::int32_t ReceiveSpoolSize() const;
    std::int32_t SendSpoolSize() const;

    // Methods of _Varro6.
    std::int32_t PortOpen();
    std::int32_t PortClose();
    std::int32_t SendSpoolClear();
    std::int32_t ReceiveSpoolClear();
    std::int32_t SendPutByte(const QByteArray& SData, std::int32_t SLen);
    std::int32_t SendPutByte(const std::uint8_t* SData, std::int32_t SLen);
    std::int32_t SendStart();
    std::int32_t ReceiveGetByte(QByteArray& RData, std::int32_t RLen);

    // Our own plumbing below, as the core has it.

    bool isPortOpen() const;
    QString devicePath() const;
    bool isPolling() const;
    int pollInterval() const;
    void setPollIntervalForTesting(int milliseconds);
    void setDesignMode(bool designMode);
    bool designMode() const;
    void setErrorBoxesShown(bool shown);
    bool errorBoxesShown() const;

    PropertyBag saveProperties() const;
    void loadProperties(const PropertyBag& bag);
    static PropertyBag defaultProperties();

    InvokeResult invoke(std::int32_t dispid, InvokeKind kind, QVariantList& args);
    int advise(EventSink sink);
    void unadvise(int cookie);

signals:
    // __Varro6 event 1: enough bytes wait, or a line error was recorded.
    void OnComm();
    // A property put told the container that this member changed.
    void propertyChanged(std::int32_t dispid);

private:
    Varro6Core m_core;
};
