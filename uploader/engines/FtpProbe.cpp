/*
 * Tests an FTP server in timed steps (resolve, connect, TLS, login, protect, directory, store,
 * rename, delete, quit) and reports each as a Step with a detail text and a Fault that classifies
 * a failure. run() does the whole test and closes; open() stops after the directory step and, when
 * that passed, leaves the session open for command() and reply(). One deadline set by begin()
 * covers the whole test: ask() and bound() cut each wait to the time left, to the server's
 * time-out and to any cap for that call. When a store fails on the data connection, a second
 * session tries the other data mode, and its result is reported as an extra step. leave() deletes
 * a leftover test file when the connection still answers.
 */
#include "uploader/engines/FtpProbe.h"

#include "uploader/engines/EngineText.h"
#include "uploader/engines/FtpControl.h"
#include "uploader/engines/FtpEngine.h"
#include "uploader/engines/FtpTarget.h"
#include "uploader/net/DataChannel.h"
#include "uploader/net/SocketChannel.h"
#include "uploader/net/TlsContext.h"
#include "uploader/net/TlsStream.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <utility>

namespace {

// The test file's bytes; sendTestFile sends them without the terminating NUL.
constexpr char TestContent[] = "HalvexV3 connection test\r\n";

// Gives the strerror text with its first letter lowered so it reads inside a sentence, as in
// "connected, but connection refused".
QString systemError(int code)
{
    QString text = QString::fromLocal8Bit(std::strerror(code));
    if (!text.isEmpty())
        text[0] = text[0].toLower();
    return text;
}

bool isTransferFailure(int code)
{
    // RFC 959: 425 Can't open data connection, 426 Connection closed; transfer aborted.
    return code == 425 || code == 426;
}

// A plain login refused because the server wants TLS. RFC 2228's 534 is a
// refusal "for policy reasons"; other servers say it in words with a 530 or
// a 550 ("Non-anonymous sessions must use encryption", "SSL/TLS required").
bool asksForTls(int code, const QByteArray& text)
{
    if (code == 534)
        return true;
    // Any reply text that mentions tls, ssl or encrypt counts, whatever its code.
    const QByteArray lower = text.toLower();
    return lower.contains("tls") || lower.contains("ssl") || lower.contains("encrypt");
}

FtpProbe::Fault tlsFault(const QString& reason)
{
    // OpenSSL's texts for X509_V_ERR_HOSTNAME_MISMATCH and
    // X509_V_ERR_IP_ADDRESS_MISMATCH; TlsStream puts every failed
    // verification after "certificate is not trusted".
    if (reason.contains(QLatin1String("hostname mismatch"), Qt::CaseInsensitive) ||
        reason.contains(QLatin1String("IP address mismatch"), Qt::CaseInsensitive))
        return FtpProbe::Fault::CertificateNameMismatch;
    if (reason.contains(QLatin1String("certificate is not trusted")) ||
        reason.contains(QLatin1String("certificate verify failed"), Qt::CaseInsensitive))
        return FtpProbe::Fault::CertificateUntrusted;
    return FtpProbe::Fault::TlsFailed;
}

} // namespace

std::optional<FtpProbe::Server> FtpProbe::serverFromUrl(const QByteArray& url)
{
    if (url.left(6).toLower() != "ftp://")
        return std::nullopt;
    const auto target = FtpTarget::parse(url, {});
    if (!target)
        return std::nullopt;
    return Server{target->host, target->port,     target->timeoutSeconds,
                  target->user, target->password, target->directory};
}

// A result whose only step is Resolve with Fault::BadTarget, for server text that never becomes a
// Server.
FtpProbe::Result FtpProbe::unreadableServer()
{
    Result result;
    Step step;
    step.id = StepId::Resolve;
    step.name = stepName(step.id);
    step.detail = QStringLiteral("the server field is not host, host:port or host:port:seconds, "
                                 "or a field holds a line break");
    step.fault = Fault::BadTarget;
    result.steps.append(step);
    return result;
}

QString FtpProbe::stepName(StepId id)
{
    switch (id) {
    case StepId::Resolve:
        return QStringLiteral("resolve");
    case StepId::Connect:
        return QStringLiteral("connect");
    case StepId::Tls:
        return QStringLiteral("tls");
    case StepId::Login:
        return QStringLiteral("login");
    case StepId::Protect:
        return QStringLiteral("protect");
    case StepId::Directory:
        return QStringLiteral("directory");
    case StepId::Store:
        return QStringLiteral("store");
    case StepId::StorePassive:
        return QStringLiteral("store (passive)");
    case StepId::StoreActive:
        return QStringLiteral("store (active)");
    case StepId::Rename:
        return QStringLiteral("rename");
    case StepId::Delete:
        return QStringLiteral("delete");
    case StepId::Quit:
        return QStringLiteral("quit");
    }
    return {};
}

// runSteps stops at the first failure, but after a failed store the other-mode step is appended
// after it, so the step found then is the store step rather than the last one.
const FtpProbe::Step* FtpProbe::Result::failure() const
{
    const auto failed =
        std::find_if(steps.begin(), steps.end(), [](const Step& step) { return !step.ok; });
    return failed == steps.end() ? nullptr : &*failed;
}

// Nothing is connected until run() or open() calls begin().
FtpProbe::FtpProbe(EventPump& pump, const Server& server, const Options& options)
    : m_pump(pump), m_server(server), m_options(options)
{}

FtpProbe::~FtpProbe() = default;

// Starts each test afresh. The deadline holds CloseReserveMs of BudgetMs back from the steps, a
// new channel and control replace any earlier ones, and the server's password is handed to the
// control's secrets.
void FtpProbe::begin()
{
    m_deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(BudgetMs - CloseReserveMs);
    m_channel = std::make_unique<SocketChannel>(m_pump);
    m_control = std::make_unique<FtpControl>(*m_channel);
    m_control->setSecrets({m_server.password});
    m_tls.reset();
    m_leftover.clear();
    m_otherMode.reset();
    // A name of its own, so the test never touches a picture or another
    // station's test; the leading dot keeps it out of a web server's listing.
    const QByteArray tag = QByteArray::number(QRandomGenerator::global()->generate64(), 16);
    m_testName = ".halvex-test-" + tag + ".txt";
    m_renamedName = ".halvex-test-" + tag + "-renamed.txt";
}

void FtpProbe::runSteps(const QList<StepId>& order, Result& result)
{
    for (StepId id : order) {
        if (!applies(id))
            continue;
        QElapsedTimer timer;
        timer.start();
        const Outcome outcome = perform(id);
        Step step{id, stepName(id), outcome.ok, timer.elapsed(), outcome.detail, outcome.fault};
        // When the step ran the other-mode session, that session's time is taken out so the store
        // step reports only its own attempt. The other-mode step is then appended right after it,
        // and the member is cleared.
        if (m_otherMode)
            step.elapsedMs -= m_otherMode->elapsedMs;
        result.steps.append(step);
        if (m_otherMode)
            result.steps.append(*std::exchange(m_otherMode, std::nullopt));
        if (!outcome.ok)
            break;
    }
}

FtpProbe::Result FtpProbe::run()
{
    // Closes whether the test passed or not, and keeps the control connection's transcript in the
    // result.
    begin();
    Result result;
    runSteps({StepId::Resolve, StepId::Connect, StepId::Tls, StepId::Login, StepId::Protect,
              StepId::Directory, StepId::Store, StepId::Rename, StepId::Delete, StepId::Quit},
             result);
    result.transcript = close();
    return result;
}

FtpProbe::Result FtpProbe::open()
{
    // On success the session stays logged in and inside the test directory for command(); only a
    // failed open closes the session and fills the transcript.
    begin();
    Result result;
    runSteps({StepId::Resolve, StepId::Connect, StepId::Tls, StepId::Login, StepId::Protect,
              StepId::Directory},
             result);
    if (!result.passed())
        result.transcript = close();
    return result;
}

// Returns SocketChannel::Closed without sending when no session exists or the channel is closed or
// aborted. Otherwise it returns the code of the exchange, with the reply available from reply().
int FtpProbe::command(const QByteArray& verb, const QByteArray& argument)
{
    if (!m_control || !usable())
        return SocketChannel::Closed;
    return ask(verb.constData(), argument);
}

const FtpReply& FtpProbe::reply() const
{
    // An empty reply is returned when no session exists, so callers always get a valid reference.
    static const FtpReply none;
    return m_control ? m_control->reply() : none;
}

// A second call finds no control and returns an empty list. leave() runs before the transcript is
// taken, so the final DELE and QUIT appear in it.
QByteArrayList FtpProbe::close()
{
    if (!m_control)
        return {};
    leave();
    QByteArrayList transcript = m_control->transcript();
    m_control.reset();
    m_channel.reset();
    return transcript;
}

bool FtpProbe::applies(StepId id) const
{
    // TLS and Protect run only when TLS is required, and Rename only when it is asked for. The two
    // store-mode steps are never run from a list, because tryOtherMode builds that step itself.
    switch (id) {
    case StepId::Tls:
    case StepId::Protect:
        return m_options.tls.required;
    case StepId::Rename:
        return m_options.rename;
    case StepId::StorePassive:
    case StepId::StoreActive:
        return false;
    default:
        return true;
    }
}

FtpProbe::Outcome FtpProbe::perform(StepId id)
{
    switch (id) {
    case StepId::Resolve:
        return resolve();
    case StepId::Connect:
        return connect();
    case StepId::Tls:
        return secure();
    case StepId::Login:
        return login();
    case StepId::Protect:
        return protect();
    case StepId::Directory:
        return enterDirectory();
    case StepId::Store:
        return store();
    case StepId::Rename:
        return rename();
    case StepId::Delete:
        return remove();
    case StepId::Quit:
        return quit();
    // applies() keeps these two from reaching here; they get a default Outcome.
    case StepId::StorePassive:
    case StepId::StoreActive:
        break;
    }
    return {};
}

FtpProbe::Outcome FtpProbe::resolve()
{
    if (!bound())
        return outOfTime();
    const std::string host = m_server.host.toStdString();
    // As SocketChannel::Open does: a name that begins with a digit is a
    // dotted address and never looked up, so "1and1.example" fails here as
    // it fails for the uploads.
    if (host[0] >= '0' && host[0] <= '9') {
        in_addr parsed{};
        if (::inet_pton(AF_INET, host.c_str(), &parsed) != 1)
            return {false, QStringLiteral("no such host: not a dotted address"),
                    Fault::HostNotFound};
        // inet_pton gives network byte order, and ntohl turns it into the host order that
        // m_address and EngineText::dotted use.
        m_address = ntohl(parsed.s_addr);
        return {true, EngineText::dotted(m_address)};
    }
    // Names go to the channel's resolver, waiting at most the current time-out, and each outcome
    // maps to its own fault.
    const int rc = m_channel->resolve(host, m_address, m_channel->timeoutMs());
    switch (rc) {
    case SocketChannel::Ok:
        return {true, EngineText::dotted(m_address)};
    case SocketChannel::HostNotFound:
        return {false, QStringLiteral("no such host"), Fault::HostNotFound};
    case SocketChannel::TryAgain:
        return {false, QStringLiteral("the name server did not answer"), Fault::LookupFailed};
    case SocketChannel::TimedOut:
        return {false, QStringLiteral("no answer from the name server ") + waitText(),
                Fault::LookupFailed};
    default:
        return {false, QStringLiteral("the look-up could not start"), Fault::LocalFailure};
    }
}

FtpProbe::Outcome FtpProbe::connect()
{
    // Open takes whole seconds; rounding down keeps it inside the budget.
    const int seconds =
        int(std::min<qint64>(remainingMs(), qint64(m_server.timeoutSeconds) * 1000) / 1000);
    if (seconds < 1)
        return outOfTime();
    // Connects to the address already resolved, so the name is not looked up again.
    const int rc =
        m_channel->Open(EngineText::dotted(m_address).toStdString(), m_server.port, seconds);
    // rc is compared with ECONNREFUSED, and any other unknown code is printed through strerror, so
    // Open's failures here are errno values.
    if (rc == ECONNREFUSED)
        return {false, QStringLiteral("connection refused"), Fault::ConnectionRefused};
    if (rc == SocketChannel::TimedOut)
        return {false, QStringLiteral("no answer within %1 s").arg(seconds), Fault::NoAnswer};
    if (rc == SocketChannel::NoChannel)
        return {false, QStringLiteral("no socket for the connection"), Fault::LocalFailure};
    if (rc != SocketChannel::Ok)
        return {false, systemError(rc), Fault::NoAnswer};
    if (!bound())
        return outOfTime();
    const int greeted = m_control->readReply();
    if (greeted == SocketChannel::TimedOut)
        return {false, QStringLiteral("connected, but no greeting ") + waitText(), Fault::NoAnswer};
    if (greeted != SocketChannel::Ok)
        return {false, QStringLiteral("connected, but ") + channelText(greeted),
                Fault::ServerRefused};
    // The greeting must be class 2; any other class, such as 421, is ServerRefused.
    if (m_control->replyClass() != 2)
        return {false, shown(), Fault::ServerRefused};
    return {true, shown()};
}

FtpProbe::Outcome FtpProbe::secure()
{
    std::string error;
    m_tls =
        TlsContext::shared({m_options.tls.verifyPeer, m_options.tls.caFile.toStdString()}, &error);
    // With no CA file the failure is put down to TLS itself; with one, to that file.
    if (!m_tls)
        return {false, QString::fromStdString(error),
                m_options.tls.caFile.isEmpty() ? Fault::TlsFailed : Fault::CaFileUnreadable};
    const int rc = ask("AUTH", "TLS");
    if (rc != SocketChannel::Ok)
        return noReply(rc, "AUTH TLS");
    if (m_control->replyClass() != 2)
        return {false, shown(), Fault::TlsNotOffered};
    const QString accepted = shown();
    if (!bound())
        return outOfTime();
    // The certificate is checked against the configured host name.
    const int secured = m_channel->startTls(*m_tls, m_server.host.toStdString());
    if (secured == SocketChannel::TlsFailed) {
        const QString reason = QString::fromStdString(m_channel->tlsError());
        return {false, reason, tlsFault(reason)};
    }
    if (secured != SocketChannel::Ok)
        return {false, QStringLiteral("no TLS handshake ") + waitText(), Fault::TlsFailed};
    if (!m_tls->verifiesPeer())
        return {true, accepted + QStringLiteral(" (the certificate is not checked)")};
    return {true, accepted};
}

FtpProbe::Outcome FtpProbe::login()
{
    int rc = ask("USER", m_server.user);
    if (rc != SocketChannel::Ok)
        return noReply(rc, "USER");
    // PASS is sent only after a class-3 answer to USER.
    if (m_control->replyClass() == 3) {
        rc = ask("PASS", m_server.password);
        if (rc != SocketChannel::Ok)
            return noReply(rc, "PASS");
    }
    if (m_control->replyClass() == 2)
        return {true, shown()};
    const FtpReply& reply = m_control->reply();
    // When TLS was not asked for, a refusal that mentions TLS is reported as ServerRequiresTls. A
    // 421 means the server is closing the connection, so it is ServerRefused, not a refused login.
    if (!m_options.tls.required && asksForTls(reply.code(), reply.text()))
        return {false, shown(), Fault::ServerRequiresTls};
    if (reply.code() == 421)
        return {false, shown(), Fault::ServerRefused};
    return {false, shown(), Fault::LoginRefused};
}

// RFC 4217 section 9: PBSZ 0 comes before PROT, and PROT P makes every data
// connection of the session use TLS. Sent after the login, as the uploads do.
FtpProbe::Outcome FtpProbe::protect()
{
    for (const char* verb : {"PBSZ", "PROT"}) {
        // Sends PBSZ 0 and then PROT P; on success the detail shows PROT's reply.
        const int rc = ask(verb, QByteArray(verb) == "PBSZ" ? "0" : "P");
        if (rc != SocketChannel::Ok)
            return noReply(rc, verb);
        if (m_control->replyClass() != 2)
            return {false, shown(), Fault::ProtectionRefused};
    }
    return {true, shown()};
}

// With no directory configured, the test stays where the login landed. A refused CWD is
// FolderMissing unless folder creation is on.
FtpProbe::Outcome FtpProbe::enterDirectory()
{
    if (m_server.directory.isEmpty())
        return {true, QStringLiteral("the login folder")};
    const int rc = ask("CWD", m_server.directory);
    if (rc != SocketChannel::Ok)
        return noReply(rc, "CWD");
    if (m_control->replyClass() == 2)
        return {true, shown()};
    if (!m_options.createDirs)
        return {false, shown(), Fault::FolderMissing};
    return makeDirectory();
}

// Walks down the directory a level at a time from where the login landed,
// making each level that is missing.
FtpProbe::Outcome FtpProbe::makeDirectory()
{
    // "/pub/img" splits into "", "pub" and "img", and the first part becomes "/" so the walk
    // starts at the root; "pub/img" starts where the login landed. Empty parts from doubled
    // slashes are skipped.
    QByteArrayList levels = m_server.directory.split('/');
    if (m_server.directory.startsWith('/'))
        levels.first() = "/";
    for (const QByteArray& level : std::as_const(levels)) {
        if (level.isEmpty())
            continue;
        // CWD is tried first at each level. Only a refused CWD leads to MKD and a second CWD, and
        // both of those must succeed.
        int rc = ask("CWD", level);
        if (rc != SocketChannel::Ok)
            return noReply(rc, "CWD");
        if (m_control->replyClass() == 2)
            continue;
        for (const char* verb : {"MKD", "CWD"}) {
            rc = ask(verb, level);
            if (rc != SocketChannel::Ok)
                return noReply(rc, verb);
            if (m_control->replyClass() != 2)
                return {false, shown(), Fault::FolderNotCreated};
        }
    }
    return {true, QStringLiteral("made %1").arg(EngineText::wire(m_server.directory))};
}

FtpProbe::Outcome FtpProbe::store()
{
    // A failure that is not on the data connection ends the step as it is. A data-connection
    // failure tries the other mode on a fresh session, and the fault says whether both modes
    // failed or only the configured one.
    const Stored first = storeOnce(m_options.passive);
    if (first.kind == Stored::Done)
        return {true, first.detail};
    if (first.kind == Stored::Failed)
        return {false, first.detail, first.fault};
    // runSteps picks up m_otherMode and reports it as a step of its own.
    m_otherMode = tryOtherMode();
    const Fault fault = !m_otherMode->ok    ? Fault::DataConnectionFailed
                        : m_options.passive ? Fault::DataNeedsActive
                                            : Fault::DataNeedsPassive;
    return {false, first.detail, fault};
}

FtpProbe::Stored FtpProbe::storeOnce(bool passive)
{
    DataChannel data(*m_channel);
    // The openers return a Stored only on failure. Nothing means STOR was accepted and the data
    // connection is up.
    if (auto failed = passive ? openPassive(data) : openActive(data))
        return *failed;
    if (m_tls) {
        // RFC 4217 section 10.2: the data connection resumes the control
        // connection's session, which strict servers insist on.
        const TlsStream::Session session = m_channel->tls()->session();
        // bound(DataWaitMs) caps the handshake wait, as it caps each of the other data-connection
        // waits.
        bound(DataWaitMs);
        const int secured = data.startTls(*m_tls, m_server.host.toStdString(), session.get());
        if (secured == SocketChannel::TlsFailed) {
            const QString reason = QString::fromStdString(data.tlsError());
            return {Stored::Failed, QStringLiteral("TLS on the data connection: ") + reason,
                    tlsFault(reason)};
        }
        if (secured != SocketChannel::Ok)
            return {Stored::DataFailed,
                    QStringLiteral("no TLS handshake on the data connection ") + waitText()};
    }
    return sendTestFile(data);
}

std::optional<FtpProbe::Stored> FtpProbe::openPassive(DataChannel& data)
{
    const int rc = ask("PASV");
    if (rc != SocketChannel::Ok)
        return lost(rc, "PASV");
    if (m_control->replyClass() != 2)
        return Stored{Stored::DataFailed, QStringLiteral("PASV: ") + shown()};
    // The parser is shared with FtpEngine, so a PASV reply that the uploads cannot read fails here
    // too.
    const auto announced = FtpEngine::parsePassiveReply(m_control->reply().text());
    if (!announced)
        return Stored{Stored::DataFailed, QStringLiteral("PASV: unusable reply: ") + shown()};
    // As the uploads do: the data connection goes to the server the control
    // connection reached, whatever address a server behind NAT announces.
    bound(DataWaitMs);
    const int connected = data.connectTo(m_channel->remoteAddress(), announced->port);
    if (connected != SocketChannel::Ok) {
        return Stored{Stored::DataFailed, QStringLiteral("data connection to port %1: %2")
                                              .arg(announced->port)
                                              .arg(connected == SocketChannel::TimedOut
                                                       ? QStringLiteral("no answer ") + waitText()
                                                       : systemError(connected))};
    }
    return startStore();
}

std::optional<FtpProbe::Stored> FtpProbe::openActive(DataChannel& data)
{
    // Having no listening socket is a local fault, not a data-connection failure, so store() does
    // not try the other mode for it.
    if (const int listened = data.listenAny(); listened != SocketChannel::Ok)
        return Stored{Stored::Failed,
                      QStringLiteral("no listening socket: ") + systemError(listened),
                      Fault::LocalFailure};
    const int rc =
        ask("PORT", FtpEngine::portArgument(m_channel->localAddress(), data.listenPort()));
    if (rc != SocketChannel::Ok)
        return lost(rc, "PORT");
    if (m_control->replyClass() != 2)
        return Stored{Stored::DataFailed, QStringLiteral("PORT: ") + shown()};
    // Listen, PORT, STOR and then accept: the server connects back only after STOR.
    if (auto failed = startStore())
        return failed;
    bound(DataWaitMs);
    const int accepted = data.acceptOne();
    if (accepted != SocketChannel::Ok) {
        return Stored{Stored::DataFailed,
                      accepted == SocketChannel::TimedOut
                          ? QStringLiteral("the server did not connect back ") + waitText()
                          : QStringLiteral("data connection: ") + systemError(accepted)};
    }
    return std::nullopt;
}

std::optional<FtpProbe::Stored> FtpProbe::startStore()
{
    const int rc = ask("STOR", m_testName);
    if (rc != SocketChannel::Ok)
        return lost(rc, "STOR");
    // After a class-1 reply the server is taking the file, so m_testName is recorded at once for
    // remove() or leave() to delete.
    if (m_control->replyClass() == 1) {
        m_leftover = m_testName;
        return std::nullopt;
    }
    // 425 and 426 blame the data connection and lead to a try in the other mode; any other refusal
    // is StoreRefused.
    if (isTransferFailure(m_control->reply().code()))
        return Stored{Stored::DataFailed, shown()};
    return Stored{Stored::Failed, shown(), Fault::StoreRefused};
}

FtpProbe::Stored FtpProbe::sendTestFile(DataChannel& data)
{
    bound();
    const int sent = data.sendAll(TestContent, sizeof TestContent - 1);
    // The data connection is closed before the completion reply is read. A broken send or close is
    // a data-connection failure, so store() tries the other mode.
    const int closed = data.close();
    if (sent != SocketChannel::Ok || closed != SocketChannel::Ok) {
        const int error = sent != SocketChannel::Ok ? sent : closed;
        return {Stored::DataFailed,
                QStringLiteral("the data connection broke: ") +
                    (error == SocketChannel::TimedOut ? QStringLiteral("no progress ") + waitText()
                                                      : systemError(error))};
    }
    if (!bound())
        return {Stored::Failed, outOfTime().detail, Fault::NoReply};
    const int rc = m_control->readReply();
    if (rc != SocketChannel::Ok)
        return *lost(rc, "the end of the file");
    if (m_control->replyClass() == 2)
        return {Stored::Done, shown()};
    if (isTransferFailure(m_control->reply().code()))
        return {Stored::DataFailed, shown()};
    return {Stored::Failed, shown(), Fault::StoreRefused};
}

// The data connection of the other mode, on a connection of its own: the
// failed one may have been cut by its time-out, and a server may still wait
// for the data connection it was promised.
FtpProbe::Step FtpProbe::tryOtherMode()
{
    QElapsedTimer timer;
    timer.start();
    const bool passive = !m_options.passive;
    Step step;
    step.id = passive ? StepId::StorePassive : StepId::StoreActive;
    step.name = stepName(step.id);
    // The step's time includes setting up the new session; runSteps subtracts this time from the
    // store step.
    const Outcome session = reopen();
    if (!session.ok) {
        step.detail = QStringLiteral("no second session: ") + session.detail;
    } else {
        const Stored stored = storeOnce(passive);
        step.ok = stored.kind == Stored::Done;
        step.detail = stored.detail;
    }
    step.elapsedMs = timer.elapsed();
    return step;
}

FtpProbe::Outcome FtpProbe::reopen()
{
    // leave() deletes any test file and quits the old session first. The same channel and control
    // are then used again, so the transcript runs on, with a note marking the new connection.
    // Resolve is not repeated, and m_address is kept.
    leave();
    m_control->note("a new connection for the other data connection mode");
    for (StepId id :
         {StepId::Connect, StepId::Tls, StepId::Login, StepId::Protect, StepId::Directory}) {
        if (!applies(id))
            continue;
        if (const Outcome outcome = perform(id); !outcome.ok)
            return outcome;
    }
    return {true, {}, Fault::None};
}

FtpProbe::Outcome FtpProbe::rename()
{
    int rc = ask("RNFR", m_testName);
    if (rc != SocketChannel::Ok)
        return noReply(rc, "RNFR");
    // RNFR must answer with class 3 and RNTO with class 2. After the rename, m_leftover follows
    // the new name, so Delete and leave() remove the file under the name it now has.
    if (m_control->replyClass() != 3)
        return {false, shown(), Fault::RenameRefused};
    rc = ask("RNTO", m_renamedName);
    if (rc != SocketChannel::Ok)
        return noReply(rc, "RNTO");
    if (m_control->replyClass() != 2)
        return {false, shown(), Fault::RenameRefused};
    m_leftover = m_renamedName;
    return {true, shown()};
}

FtpProbe::Outcome FtpProbe::remove()
{
    // Deletes whichever name m_leftover holds, the test name or its renamed form, and clears it so
    // that leave() sends no second DELE.
    const int rc = ask("DELE", m_leftover);
    if (rc != SocketChannel::Ok)
        return noReply(rc, "DELE");
    if (m_control->replyClass() != 2)
        return {false, shown(), Fault::DeleteRefused};
    m_leftover.clear();
    return {true, shown()};
}

// The uploads take no notice of QUIT's reply, so neither does the test.
FtpProbe::Outcome FtpProbe::quit()
{
    // The wait for QUIT is capped at QuitWaitMs; the step passes whatever happens, and the channel
    // is closed.
    const int rc = ask("QUIT", {}, QuitWaitMs);
    const QString said = rc == SocketChannel::Ok ? shown() : QStringLiteral("no reply");
    m_channel->Close();
    return {true, said};
}

// Ends a session that stopped early: the test file is deleted when the
// connection still answers, then QUIT and close.
void FtpProbe::leave()
{
    if (usable() && !m_leftover.isEmpty() && ask("DELE", m_leftover) == SocketChannel::Ok &&
        m_control->replyClass() == 2)
        m_leftover.clear();
    if (usable())
        ask("QUIT", {}, QuitWaitMs);
    // bound() is called even when the budget is spent, so the close waits at least 1 ms and at
    // most QuitWaitMs.
    bound(QuitWaitMs);
    m_channel->Close();
}

// Every command goes through here. A spent budget returns TimedOut without sending, and noReply
// turns that into the out-of-time message.
int FtpProbe::ask(const char* verb, const QByteArray& argument, int capMs)
{
    if (!bound(capMs))
        return SocketChannel::TimedOut;
    return m_control->command(verb, argument);
}

bool FtpProbe::bound(int capMs)
{
    // Takes the least of the time left, the server's time-out and capMs when it is positive: 20 s
    // left, a 30 s time-out and a cap of 2000 give 2000 ms. Returns false once no time is left.
    qint64 ms = std::min(remainingMs(), qint64(m_server.timeoutSeconds) * 1000);
    if (capMs > 0)
        ms = std::min<qint64>(ms, capMs);
    // Even with the budget spent, a close needs some bound of its own.
    m_channel->setTimeoutMs(int(std::max<qint64>(ms, 1)));
    return ms > 0;
}

qint64 FtpProbe::remainingMs() const
{
    using namespace std::chrono;
    // Never negative: after the deadline it is 0.
    return std::max<qint64>(0,
                            duration_cast<milliseconds>(m_deadline - steady_clock::now()).count());
}

bool FtpProbe::usable() const
{
    // A connection that timed out or was cancelled is not used for DELE or QUIT.
    return m_channel->isOpen() && m_channel->abortFlag() == SocketChannel::AbortNone;
}

FtpProbe::Outcome FtpProbe::outOfTime() const
{
    // Shows the whole budget in seconds; the reserve kept for closing is not subtracted.
    return {false, QStringLiteral("the test's %1 s are up").arg(BudgetMs / 1000), Fault::NoReply};
}

FtpProbe::Outcome FtpProbe::noReply(int rc, const char* during) const
{
    // UnsafeLine means the control refused to send an argument that holds a line break.
    if (rc == FtpControl::UnsafeLine)
        return {false,
                QStringLiteral("%1: a line break in the argument").arg(QLatin1String(during)),
                Fault::BadTarget};
    // A time-out with no budget left is reported as the test running out of time, not as a silent
    // server.
    if (rc == SocketChannel::TimedOut && remainingMs() == 0)
        return outOfTime();
    if (rc == SocketChannel::TimedOut)
        return {false, QStringLiteral("no reply to %1 ").arg(QLatin1String(during)) + waitText(),
                Fault::NoReply};
    return {false, QStringLiteral("%1: %2").arg(QLatin1String(during), channelText(rc)),
            Fault::NoReply};
}

// Gives the same texts as noReply, but as Stored::Failed, so a lost control connection never leads
// to trying the other mode.
std::optional<FtpProbe::Stored> FtpProbe::lost(int rc, const char* during) const
{
    const Outcome outcome = noReply(rc, during);
    return Stored{Stored::Failed, outcome.detail, outcome.fault};
}

QString FtpProbe::shown() const
{
    return EngineText::wire(m_control->shownReply());
}

QString FtpProbe::waitText() const
{
    // Rounds the channel's current time-out up to whole seconds, so 1,500 ms reads as "within 2
    // s".
    return QStringLiteral("within %1 s").arg((m_channel->timeoutMs() + 999) / 1000);
}

QString FtpProbe::channelText(int rc)
{
    // Channel codes that have texts of their own; any other code is printed as an errno value.
    switch (rc) {
    case SocketChannel::Closed:
        return QStringLiteral("the connection is closed");
    case SocketChannel::TimedOut:
        return QStringLiteral("no reply within the time-out");
    case SocketChannel::Ended:
        return QStringLiteral("the server closed the connection");
    default:
        return systemError(rc);
    }
}
