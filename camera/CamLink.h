#pragma once

#include "base/WindowTimer.h"

#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

class QDeadlineTimer;
class Varro6Core;

// The VISCA link to one camera: every exchange is one transaction that opens
// the serial port, re-addresses and clears the line, sends one packet, judges
// the reply and closes the port again. Commands and replies are hex text.
// The link holds the texts of its window's display fields (send box, receive
// box, byte count, status) and reports every change, so that it works without
// a window (tools, tests) and CamLinkView shows it when there is one.
// The serial control is a widget, so a QApplication must exist. Waits run a
// local event loop: callers keep their handlers from re-entering and must not
// delete the link while isBusy().
class CamLink : public QObject
{
    Q_OBJECT

public:
    // The wait of a reply lasts one tick of TimeOutTimer at these intervals.
    static constexpr int ReplyTimeoutMs = 1000;
    static constexpr int CompletionTimeoutMs = 30000;
    // The longest packet the send buffer holds, as hex digits.
    static constexpr int MaxCommandDigits = 34;

    explicit CamLink(QObject* parent = nullptr);
    ~CamLink() override;

    // The link's serial control, set up for the camera line (COM1, 9600 baud,
    // 8 data bits, no parity, 2 stop bits, no flow control).
    Varro6Core& Varro61() { return *m_Varro61; }
    WindowTimer& TimeOutTimer() { return m_TimeOutTimer; }

    // Camera_Addr (1..7) is read anew whenever a packet is built or a reply
    // judged. The windows hand in a reader of the main window's variable;
    // setCamera_Addr fixes a value.
    void setCameraAddrSource(std::function<int()> source);
    void setCamera_Addr(int address);
    int Camera_Addr() const;

    // "8", the address in decimal, then the body: 81010604FF for address 1.
    QString commandText(const QString& body) const;

    const QString& TxtSendDat() const { return m_TxtSendDat; }
    void setTxtSendDat(const QString& text);
    const QString& TxtRcvDat() const { return m_TxtRcvDat; }
    const QString& TxtByte() const { return m_TxtByte; }
    const QString& LblStatus() const { return m_LblStatus; }

    bool Link_Open();
    bool Link_Close();
    bool Link_ClearTx();
    bool Link_Send(const QString& text);
    // kind: "CMD", "INQ", "ADDSET" or "CLEAR".
    bool Link_Wait(const QString& kind);
    bool Link_CheckReply(const QString& kind);
    bool Link_Init();
    // Sends the text that is in the send box at the time of the call.
    bool Link_Transact(const QString& kind);
    // kind: "CPOS", "ZPOS", "AE" or "ONOFF", any case.
    bool Link_Inquire(const QString& kind);

    // An inquiry and the parsing of its reply; outputs start empty.
    bool Link_GetPanTilt(QString& pan, QString& tilt);
    bool Link_GetZoom(QString& zoom);
    bool Link_GetAE(QString& mode);
    bool Link_GetPower(QString& state);

    // Why the last transaction failed: the failing step's status ("Port open
    // error."), a wait that ran out, or the reply that was not accepted.
    // Empty after a success.
    const QString& failureText() const { return m_failure; }

    // True while a transaction runs (the port is then held).
    bool isBusy() const { return m_busy; }

signals:
    void TxtSendDatChanged(const QString& text);
    void TxtRcvDatChanged(const QString& text);
    void TxtByteChanged(const QString& text);
    // Emitted on every status write, also when the text repeats, so that a
    // log or a test sees each step.
    void LblStatusChanged(const QString& text);

private:
    void Varro61_OnComm();
    void TimeOutTimer_Timer();

    void setStatus(const QString& text);
    void setTxtByte(const QString& text);
    void clearReceived();
    void appendReceived(const QByteArray& bytes);
    void resetLinkFlags();
    // Lets the event loop run until the next reception or timer tick, at
    // most until the deadline.
    void waitForLinkEvent(const QDeadlineTimer& deadline);
    // Waits until a further whole packet has come, a read fails, or the wait
    // runs out; true when there is a reply to judge.
    bool waitForReply(const QDeadlineTimer& deadline);
    bool judged(const QString& kind);
    // The received text up to the end of its last whole packet.
    QString completeReply() const;
    bool completionFollows();
    QString ackPrefix() const;
    QString completionPrefix() const;
    bool inquireAndCheck(const QString& kind, int charactersNeeded);

    std::unique_ptr<Varro6Core> m_Varro61;
    WindowTimer m_TimeOutTimer;
    std::function<int()> m_cameraAddr;

    QString m_TxtSendDat;
    QString m_TxtRcvDat;
    QString m_TxtByte;
    QString m_LblStatus;

    bool Rx_Received = false;
    bool Rx_OK = false;
    std::int16_t TimeOut_Count = 0;
    bool m_readFailed = false;
    // Lengths of the received text up to its last 0xFF, and up to where it
    // was judged last.
    qsizetype m_completeLength = 0;
    qsizetype m_judgedLength = 0;

    bool m_woken = false;
    bool m_busy = false;
    QString m_failure;
};
