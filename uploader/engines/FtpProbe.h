#pragma once

#include "uploader/engines/UploadSession.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QList>
#include <QString>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

class DataChannel;
class EventPump;
class FtpControl;
class FtpReply;
class SocketChannel;
class TlsContext;

// Tries an FTP server the way an upload uses it, one step at a time, and
// stops at the first step that fails, so that whoever sets up a station
// learns which step to fix: the name look-up, the connection, TLS, the
// login, the remote directory, and storing, renaming and deleting a small
// file of its own. The whole probe ends within BudgetMs however the server
// behaves; every wait pumps the host's events, so a window stays responsive.
class FtpProbe
{
public:
    static constexpr int BudgetMs = 15000;
    // The waits end this long before the budget, so that closing the
    // connection and the host's own work still fit in it.
    static constexpr int CloseReserveMs = 500;
    // A data connection opens within milliseconds when it opens at all; a
    // longer wait for it would leave the other mode no time to be tried.
    static constexpr int DataWaitMs = 5000;
    // QUIT changes nothing about the outcome: its wait stays short.
    static constexpr int QuitWaitMs = 2000;

    // Where the probe goes, in wire (Shift-JIS) bytes.
    struct Server
    {
        QByteArray host;
        int port = 21;
        // Bounds each wait, as the third part of the station's server field does.
        int timeoutSeconds = 120;
        QByteArray user;
        QByteArray password;
        // Counts from the login folder; empty stays there.
        QByteArray directory;
    };
    // Reads the target URL an upload is given ("ftp://user :password@host
    // [:port[:timeout]]/dir") with the uploader's own parser; nothing when
    // the upload would refuse it too.
    static std::optional<Server> serverFromUrl(const QByteArray& url);

    struct Options
    {
        UploadSession::FtpTls tls;
        bool passive = true;
        // A missing remote directory is made, a level at a time, as uploads do.
        bool createDirs = false;
        // The uploads publish by rename, so the server must allow it.
        bool rename = true;
    };

    enum class StepId
    {
        Resolve,   // the server's name to an address
        Connect,   // the control connection and the greeting
        Tls,       // AUTH TLS and the handshake
        Login,     // USER / PASS
        Protect,   // PBSZ 0 and PROT P: the data connections use TLS too
        Directory, // CWD to the remote directory, made first when allowed
        Store,     // STOR of the test file over a data connection
        // After Store failed to open a data connection in the configured
        // mode: the same over a passive or an active one, on a new session.
        StorePassive,
        StoreActive,
        Rename, // RNFR / RNTO of the test file
        Delete, // DELE of the test file
        Quit,   // QUIT
    };

    // What the first failed step ran into.
    enum class Fault
    {
        None,
        BadTarget,         // the server field or login cannot be sent
        HostNotFound,      // no host of that name
        LookupFailed,      // the name server did not answer
        ConnectionRefused, // nothing listens on the port
        NoAnswer,          // no connection or no greeting within the time-out
        ServerRefused,     // the server turned the session away (421 and the like)
        NoReply,           // the server stopped answering during the dialogue
        ServerRequiresTls, // a plain login refused because TLS is required
        TlsNotOffered,     // AUTH TLS refused: a plain server
        CaFileUnreadable,  // the CA file given cannot be read
        CertificateUntrusted,
        CertificateNameMismatch,
        TlsFailed,         // any other TLS failure
        ProtectionRefused, // PBSZ / PROT refused
        LoginRefused,
        FolderMissing,
        FolderNotCreated,
        StoreRefused,         // STOR refused: no write permission, disk full
        DataNeedsPassive,     // the data connection fails in active mode, works passively
        DataNeedsActive,      // the data connection fails in passive mode, works actively
        DataConnectionFailed, // no data connection in either mode
        RenameRefused,
        DeleteRefused,
        LocalFailure, // the station itself could not go on (no socket)
    };

    struct Step
    {
        StepId id = StepId::Resolve;
        // English, as a shell prints it.
        QString name;
        bool ok = false;
        qint64 elapsedMs = 0;
        // The first line of the server's last reply, passwords drawn as
        // stars, or the local error ("connection refused").
        QString detail;
        Fault fault = Fault::None;
    };

    struct Result
    {
        QList<Step> steps;
        // Every line of the dialogue, passwords drawn as stars.
        QByteArrayList transcript;

        // The first failed step; nullptr when every step passed.
        const Step* failure() const;
        bool passed() const { return !steps.isEmpty() && failure() == nullptr; }
    };

    // The result of a server that cannot even be read (serverFromUrl failed).
    static Result unreadableServer();
    static QString stepName(StepId id);

    // The pump must outlive the probe.
    FtpProbe(EventPump& pump, const Server& server, const Options& options);
    ~FtpProbe();
    FtpProbe(const FtpProbe&) = delete;
    FtpProbe& operator=(const FtpProbe&) = delete;

    Result run();

    // The steps of run() up to and including the remote directory, with the
    // session then kept open for the caller's own commands (the archive's
    // clean-up: DELE, CDUP, RMD) within the same budget. When a step fails
    // the session is closed and the result names the step.
    Result open();
    // One command on the session open() left: SocketChannel::Ok with the
    // reply in reply(), or the code of the send or read that failed
    // (TimedOut once the budget is spent, Closed without a session).
    int command(const QByteArray& verb, const QByteArray& argument = {});
    const FtpReply& reply() const;
    // QUIT and the end of the session; the transcript of it all.
    QByteArrayList close();

private:
    void begin();
    void runSteps(const QList<StepId>& order, Result& result);
    // How one step went, before it is timed and named.
    struct Outcome
    {
        bool ok = false;
        QString detail;
        Fault fault = Fault::None;
    };
    // How one STOR went.
    struct Stored
    {
        enum Kind
        {
            Done,       // the file is on the server
            DataFailed, // no data connection: the other mode may open one
            Failed,     // refused or no reply: fault says which
        } kind = Failed;
        QString detail;
        Fault fault = Fault::None;
    };

    bool applies(StepId id) const;
    Outcome perform(StepId id);
    Outcome resolve();
    Outcome connect();
    Outcome secure();
    Outcome login();
    Outcome protect();
    Outcome enterDirectory();
    Outcome makeDirectory();
    Outcome store();
    Outcome rename();
    Outcome remove();
    Outcome quit();

    Stored storeOnce(bool passive);
    // The openers and startStore give nothing when the data connection is
    // open and the STOR accepted, else how the store ended.
    std::optional<Stored> openPassive(DataChannel& data);
    std::optional<Stored> openActive(DataChannel& data);
    std::optional<Stored> startStore();
    Stored sendTestFile(DataChannel& data);
    Step tryOtherMode();
    Outcome reopen();
    void leave();

    // Sends one command after bound(capMs); TimedOut when no time is left.
    int ask(const char* verb, const QByteArray& argument = {}, int capMs = 0);
    // Sets the channel's time-out for the next wait: the configured bound,
    // cut to what is left of the budget (and to capMs when given). False
    // when nothing is left.
    bool bound(int capMs = 0);
    qint64 remainingMs() const;
    // The control connection is open and no wait of it has timed out.
    bool usable() const;
    Outcome outOfTime() const;
    Outcome noReply(int rc, const char* during) const;
    std::optional<Stored> lost(int rc, const char* during) const;
    QString shown() const;
    QString waitText() const;
    static QString channelText(int rc);

    EventPump& m_pump;
    Server m_server;
    Options m_options;
    std::unique_ptr<SocketChannel> m_channel;
    std::unique_ptr<FtpControl> m_control;
    std::shared_ptr<const TlsContext> m_tls;
    std::chrono::steady_clock::time_point m_deadline;
    std::uint32_t m_address = 0;
    QByteArray m_testName;
    QByteArray m_renamedName;
    // The name the test file has on the server now; empty when there is none.
    QByteArray m_leftover;
    std::optional<Step> m_otherMode;
    bool m_quitSent = false;
};
