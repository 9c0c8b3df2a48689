/*
 * Drives one FTP upload as a state machine: run() calls the handler of the current state, and each
 * handler returns the next state until one returns Done or Failed. Connect reads the target and
 * proxy settings and opens the control connection; Greeting, Secure, Login and Protect follow,
 * with Secure and Protect run only when TLS is required. Prepare loads the session's list, and
 * Store sends one entry per pass, detouring at most once a run through MakeDirs when a store is
 * refused for a missing directory. Every command goes through command() and readReply(), which
 * keep the last reply in m_reply so the failure handlers can show it with the login's passwords
 * masked. The failure handlers close the channel, set the session's result and status, and set
 * m_result, which run() returns.
 */
#include "uploader/engines/FtpEngine.h"

#include "base/Cp932.h"
#include "uploader/engines/EngineText.h"
#include "uploader/engines/FtpControl.h"
#include "uploader/net/DataChannel.h"
#include "uploader/net/SocketChannel.h"
#include "uploader/net/TlsContext.h"
#include "uploader/net/TlsStream.h"
#include "uploader/support/NumberText.h"
#include "uploader/support/PasswordMask.h"
#include "uploader/support/UploadClock.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>

namespace {

constexpr int MaxAsciiExtensions = 32;
constexpr int MaxExtensionLength = 31;

} // namespace

// Holds references only, so the session and channel must outlive the engine; nothing is sent until
// run().
FtpEngine::FtpEngine(UploadSession& session, SocketChannel& channel)
    : m_session(session), m_channel(channel)
{}

FtpEngine::~FtpEngine() = default;

// Resets the session's result and cancel flag and starts the clock that handleQuit reports.
// m_result is set by each path that ends in Done or Failed, so it holds what that path decided.
int FtpEngine::run()
{
    m_session.setResult(0);
    m_session.clearCancel();
    m_started = std::chrono::steady_clock::now();
    m_session.processEvents();
    m_session.setListEnabled(false);
    m_session.setProgressLine({});

    m_state = State::Connect;
    // Every handler returns a state, so the loop ends only when a handler chooses Done or Failed.
    while (m_state != State::Done && m_state != State::Failed) {
        switch (m_state) {
        case State::Connect:
            setState(handleConnect());
            break;
        case State::Greeting:
            setState(handleGreeting());
            break;
        case State::Secure:
            setState(handleSecure());
            break;
        case State::Login:
            setState(handleLogin());
            break;
        case State::Protect:
            setState(handleProtect());
            break;
        case State::Prepare:
            setState(handlePrepare());
            break;
        case State::Store:
            setState(handleStore());
            break;
        case State::MakeDirs:
            setState(handleMakeDirs());
            break;
        case State::Quit:
            setState(handleQuit());
            break;
        case State::Done:
        case State::Failed:
            break;
        }
    }
    return m_result;
}

void FtpEngine::setState(State next)
{
    m_state = next;
}

// Parses the URL against the session's credentials and default time-out. A URL that does not
// parse, or proxy text that would break a command line, fails as a URL error before any connection
// is made.
FtpEngine::State FtpEngine::handleConnect()
{
    const auto target =
        FtpTarget::parse(m_session.url(), m_session.auth(), m_session.defaultTimeoutSeconds());
    const QByteArray proxyText = m_session.proxyFtp();
    if (!target || FtpTarget::breaksCommandLine(proxyText))
        return urlFailed();
    m_target = *target;
    m_useProxy = !proxyText.trimmed().isEmpty();
    // Collects each password this run may send, the target's and each proxy step's, so that
    // replies and the wire log show them masked.
    m_secrets = {m_target.password};
    if (m_useProxy) {
        m_proxy = FtpProxyLogin::parse(proxyText);
        for (const auto& step : m_proxy.steps(m_target.user, m_target.password, m_target.host))
            m_secrets.append(step.password);
    }

    // With a proxy the control connection goes to the proxy's host, and m_connectedHost keeps that
    // name for the certificate checks on both the control and the data connections.
    const QByteArray host = m_useProxy ? m_proxy.host() : m_target.host;
    m_connectedHost = host;
    m_tls.reset();
    // The TLS context is built before connecting, so a context that cannot be built fails the
    // login without touching the network.
    if (const UploadSession::FtpTls tls = m_session.ftpTls(); tls.required) {
        std::string error;
        m_tls = TlsContext::shared({tls.verifyPeer, tls.caFile.toStdString()}, &error);
        if (!m_tls)
            return loginFailed(SocketChannel::TlsFailed,
                               QStringLiteral("TLS: ") + QString::fromStdString(error));
    }
    m_session.setStatus(QStringLiteral("接続中..."));
    m_session.logLine(
        QStringLiteral("Connecting... %1:%2").arg(EngineText::wire(host)).arg(m_target.port));
    // When Open fails, connectFailed makes run() return this code unchanged.
    const int code = m_channel.Open(host.toStdString(), m_target.port, m_target.timeoutSeconds);
    if (code != SocketChannel::Ok)
        return connectFailed(code);
    return State::Greeting;
}

FtpEngine::State FtpEngine::handleGreeting()
{
    // Only a class-2 greeting goes on; any other class, or a read error, is login error 1 with the
    // greeting shown.
    if (readReply() != 2)
        return loginFailed(1);
    // If the channel's setOobInline() fails, the run ends as login error -1.
    if (m_channel.setOobInline() != 0)
        return loginFailed(-1);
    // TLS comes before the login, so no password crosses the connection in the clear.
    return m_tls ? State::Secure : State::Login;
}

FtpEngine::State FtpEngine::handleSecure()
{
    // A refused AUTH TLS is fatal, because a plain login is never tried when TLS is required. The
    // refusal's first line is shown masked and cut to ShownReplyLimit bytes.
    if (command("AUTH", "TLS") != 2) {
        const QByteArray said = PasswordMask::inText(m_reply.firstLine(), m_secrets);
        return loginFailed(1, QStringLiteral("TLS is required and the server refused AUTH TLS: ") +
                                  EngineText::wire(said.left(ShownReplyLimit)));
    }
    // The handshake checks the certificate against the host the connection went to, which is the
    // proxy when one is used.
    const int secured = m_channel.startTls(*m_tls, m_connectedHost.toStdString());
    if (secured == SocketChannel::TlsFailed) {
        return loginFailed(secured,
                           QStringLiteral("TLS: ") + QString::fromStdString(m_channel.tlsError()));
    }
    if (secured != SocketChannel::Ok)
        return loginFailed(secured, QStringLiteral("TLS: no handshake within the time-out"));
    // When the context does not verify the peer, the upload still goes on, but the log says so.
    if (!m_tls->verifiesPeer())
        m_session.logLine(QStringLiteral("TLS: the server's certificate is not checked."));
    return State::Login;
}

// RFC 4217 section 9: PBSZ 0 must come before PROT, and PROT P makes every
// data connection of the session use TLS.
FtpEngine::State FtpEngine::handleProtect()
{
    // The || stops at the first refusal, so m_reply then holds that refusal, whether it came from
    // PBSZ or from PROT.
    if (command("PBSZ", "0") != 2 || command("PROT", "P") != 2) {
        const QByteArray said = PasswordMask::inText(m_reply.firstLine(), m_secrets);
        return loginFailed(1, QStringLiteral("The server refused protected data connections: ") +
                                  EngineText::wire(said.left(ShownReplyLimit)));
    }
    return State::Prepare;
}

FtpEngine::State FtpEngine::handleLogin()
{
    const int code = m_useProxy ? loginThroughProxy() : loginDirect();
    if (code != 0)
        return loginFailed(code);
    // RFC 959's default type is ASCII, so after the login m_typeLetter is 'A', and storeFile sends
    // TYPE only when a file needs another type.
    m_typeLetter = 'A';
    return m_tls ? State::Protect : State::Prepare;
}

// A class-3 answer to USER asks for PASS, and a class-2 answer needs none. Returns 0 on a final
// class-2 reply, else 1, which handleLogin passes on as the login error code.
int FtpEngine::loginDirect()
{
    int reply = command("USER", m_target.user);
    if (reply == 3)
        reply = command("PASS", m_target.password);
    return reply == 2 ? 0 : 1;
}

// Builds the proxy's dialogue from the target's user, password and host and plays it step by step.
// Each step's command, argument and password are checked for line breaks before anything is sent,
// and any refusal stops the dialogue with 1.
int FtpEngine::loginThroughProxy()
{
    const auto steps = m_proxy.steps(m_target.user, m_target.password, m_target.host);
    for (const auto& step : steps) {
        const QByteArray wire = step.command + ' ' + step.argument;
        if (FtpTarget::breaksCommandLine(wire) || FtpTarget::breaksCommandLine(step.password))
            return 1;
        int reply = command(step.command, step.argument);
        if (step.command == "USER" && reply == 3)
            reply = command("PASS", step.password);
        // Only a step marked finalLogin must end with class 2; the other steps pass with class 2
        // or class 3.
        const bool accepted = step.finalLogin ? reply == 2 : (reply == 2 || reply == 3);
        if (!accepted)
            return 1;
    }
    return 0;
}

// Reads the per-run settings from the session once, after the login. m_entries is a QList value,
// so later edits to the session's list do not reach this run.
FtpEngine::State FtpEngine::handlePrepare()
{
    m_asciiTable = asciiExtensions(m_session.ascExt());
    m_publishByRename = m_session.publishByRename();
    m_renameNeedsDelete = false;
    m_createDirs = m_session.createDirs();
    m_dirsTried = false;
    m_dirRefusal.reset();
    // Here PASV only sets m_passive (see command()); the real PASV is sent for each file by
    // openPassiveData.
    if (m_session.passive())
        command("PASV");
    m_entries = m_session.entries();
    m_nextEntry = 0;
    m_bytesSent = 0;
    m_session.setStatus(QStringLiteral("アップロード中... "));
    m_session.sendingStarted();
    return State::Store;
}

// Stores one entry per call and returns Store again, so run() stays here until the list is done
// (Quit), a cancel, or a failure.
FtpEngine::State FtpEngine::handleStore()
{
    // A cancel between files ends the run through storeFailed, which shows the cancelled status.
    if (cancelled())
        return storeFailed(0);
    if (m_nextEntry >= m_entries.size())
        return State::Quit;

    // m_nextEntry moves on before the store, so the next pass picks the next file; the MakeDirs
    // detour rewinds it so this file is tried again.
    const int index = m_nextEntry++;
    const UploadSession::Entry& entry = m_entries[index];
    m_session.selectEntry(index);
    m_session.setStatus(QStringLiteral("アップロード中...  %1").arg(index + 1));

    // The size only goes into the log; QFileInfo gives 0 for a missing file.
    const qint64 size = QFileInfo(entry.localPath).size();
    if (entry.sendAs.isEmpty()) {
        m_session.logLine(
            QStringLiteral("Sending... %1 (%2 bytes)").arg(entry.localPath).arg(size));
    } else {
        m_session.logLine(QStringLiteral("Sending... %1 (%2 bytes) as %3")
                              .arg(entry.localPath)
                              .arg(size)
                              .arg(EngineText::wire(entry.sendAs)));
    }

    const QByteArray name = remoteName(entry);
    // With directory "pub" and name "a.jpg" the path is "pub/a.jpg"; with no directory the name is
    // used alone, relative to the login directory.
    const QByteArray path = m_target.directory.isEmpty() ? name : m_target.directory + '/' + name;
    // An empty name comes from remoteName when Cp932::encode gives no value. This refusal ends the
    // whole run, not just this entry, with session result -4 and m_result 0.
    if (name.isEmpty() || FtpTarget::breaksCommandLine(path)) {
        // A name that cannot be written as one command line is never sent.
        m_session.logLine(QStringLiteral("Refused file name: %1").arg(entry.text));
        m_channel.Close();
        m_session.setResult(-4);
        const QString status = QStringLiteral("ファイル名エラー %1").arg(entry.text);
        m_session.setStatus(status);
        m_session.sendingEnded(false, status, {});
        m_result = 0;
        return State::Failed;
    }
    // The transfer type follows the remote name's extension: 'A' for one in the AscExt table, 'I'
    // for any other.
    const char type = isAscii(m_asciiTable, name) ? 'A' : 'I';
    // Publishing by rename stores "pub/a.jpg" as "pub/.a.jpg.part" and renames it only after a
    // complete store, so the published name never holds a partial file.
    const QByteArray storedAs = m_publishByRename ? temporaryPath(path) : path;
    const int stored = storeFile("STOR " + storedAs, type, entry.localPath);
    // The entry is rewound so the Store after MakeDirs sends this same file again; m_dirsTried
    // keeps this detour to once a run.
    if (refusedForMissingDirectory(stored)) {
        m_nextEntry = index;
        return State::MakeDirs;
    }
    if (stored != 2) {
        // A half-stored temporary file is removed; the published one was
        // never touched. After a Cancel or a time-out the control connection
        // is not used again: the next run overwrites the stray file.
        if (m_publishByRename && !aborted() && m_channel.isOpen()) {
            // The DELE's reply would overwrite m_reply, so the store's refusal is saved and put
            // back for storeFailed to show.
            const FtpReply refusal = m_reply;
            command("DELE", storedAs);
            m_reply = refusal;
        }
        // The directory could not be made: that is the reason to show, not
        // the store's refusal, which only repeats that it is missing.
        if (m_dirRefusal)
            m_reply = *m_dirRefusal;
        return storeFailed(stored);
    }
    // A stored file proves the directory exists, so an earlier MKD refusal no longer explains
    // anything.
    m_dirRefusal.reset();
    if (m_publishByRename) {
        const int published = publish(storedAs, path);
        if (published != 2)
            return storeFailed(published);
    }
    return State::Store;
}

// Only after a refused store, so that the upload of every period sends no
// command more than it needs while the directory exists. A level refused
// because it exists already is no failure: the store made again decides.
FtpEngine::State FtpEngine::handleMakeDirs()
{
    m_dirsTried = true;
    // For "a/b" this sends MKD "a" and then MKD "a/b". A negative result from command() ends the
    // run; any other refusal is kept and the loop goes on, because the level may already exist.
    for (const QByteArray& level : directoryLevels(m_target.directory)) {
        if (cancelled())
            return storeFailed(0);
        const int made = command("MKD", level);
        if (made < 0)
            return storeFailed(made);
        if (made == 2) {
            m_session.logLine(
                QStringLiteral("Made the remote folder %1.").arg(EngineText::wire(level)));
            // m_dirRefusal ends up describing only the last level: a level that was made clears
            // it, and a refused one replaces it.
            m_dirRefusal.reset();
        } else {
            m_dirRefusal = m_reply;
        }
    }
    // Back to Store, which retries the rewound entry; m_dirsTried stops a second detour.
    return State::Store;
}

FtpEngine::State FtpEngine::handleQuit()
{
    const QString status = EngineText::completion(m_started);
    m_session.setStatus(status);
    // QUIT waits at most QuitReplyWaitMs, or less when the channel's time-out is shorter. Whatever
    // QUIT answers, the run ends Done with m_result Stored.
    m_channel.setTimeoutMs(std::min(m_channel.timeoutMs(), QuitReplyWaitMs));
    command("QUIT");
    m_channel.Close();
    m_session.sendingEnded(true, status, status);
    m_result = Stored;
    return State::Done;
}

// No connection exists yet, so nothing is closed; the session result is -1 and run() returns 0.
FtpEngine::State FtpEngine::urlFailed()
{
    m_session.setProgressLine(EngineText::urlError(EngineText::wire(m_session.url())));
    m_session.setResult(-1);
    m_result = 0;
    return State::Failed;
}

// A cancel during the connect wins over the error: session result -2 and run() returns 0.
// Otherwise the result is -3 and run() returns the channel's code, which is also shown in the
// status.
FtpEngine::State FtpEngine::connectFailed(int code)
{
    m_channel.Close();
    if (cancelled()) {
        m_session.setResult(-2);
        m_session.setStatus(QStringLiteral("キャンセルされました"));
        m_result = 0;
        return State::Failed;
    }
    m_session.setStatus(QStringLiteral("接続エラー %1").arg(code));
    m_session.setResult(-3);
    m_result = code;
    return State::Failed;
}

// Splits on cancel the same way as connectFailed. With no reason given, the server's last reply is
// shown; a reason goes to both the log and the progress line instead.
FtpEngine::State FtpEngine::loginFailed(int code, const QString& reason)
{
    m_channel.Close();
    if (cancelled()) {
        m_session.setResult(-2);
        m_session.setStatus(QStringLiteral("キャンセルされました"));
        m_result = 0;
        return State::Failed;
    }
    m_session.setStatus(QStringLiteral("接続エラー %1").arg(code));
    if (reason.isEmpty()) {
        showServerReply();
    } else {
        m_session.logLine(reason);
        m_session.setProgressLine(reason);
    }
    m_session.setResult(-3);
    m_result = code;
    return State::Failed;
}

// The first line of the last reply in the progress line, next to the status
// that reports the failure.
void FtpEngine::showServerReply()
{
    const QByteArray shown = PasswordMask::inText(m_reply.firstLine(), m_secrets);
    // A first line of ShownReplyLimit bytes or more is left out of the progress line altogether.
    if (shown.size() < ShownReplyLimit)
        m_session.setProgressLine(EngineText::wire(shown));
}

// The cancel is checked after the close; a cancelled run replaces the -4 set just before with -2.
// run() returns 0 in every case, and the store's result appears only in the status text.
FtpEngine::State FtpEngine::storeFailed(int storeResult)
{
    m_channel.Close();
    m_session.setResult(-4);
    QString status;
    if (cancelled()) {
        m_session.setResult(-2);
        status = QStringLiteral("キャンセルされました");
    } else {
        status = QStringLiteral("送信エラー  %1").arg(storeResult);
        // A refusal says why (553 Could not create file); a data connection
        // that failed leaves the reply that let it start, which explains nothing.
        if (m_reply.replyClass() >= 3)
            showServerReply();
    }
    m_session.setStatus(status);
    m_session.sendingEnded(false, status, {});
    m_result = 0;
    return State::Failed;
}

// A permanent refusal of the STOR itself (RFC 959: 550 file unavailable, 553
// name not allowed) is what a server answers for a directory that is not
// there; a refused data connection leaves another reply or a transfer code.
bool FtpEngine::refusedForMissingDirectory(int storeResult) const
{
    // This is true only once a run, with directory creation on, a target directory set, a store
    // result of 0, no abort, and the control connection still open.
    if (!m_createDirs || m_dirsTried || m_target.directory.isEmpty() || storeResult != 0 ||
        aborted() || !m_channel.isOpen())
        return false;
    return m_reply.code() == 550 || m_reply.code() == 553;
}

int FtpEngine::storeFile(const QByteArray& storCommand, char typeLetter, const QString& localPath)
{
    // A closed control connection, left by an earlier failure or time-out, fails the store with 0
    // before anything is sent.
    if (!m_channel.isOpen())
        return 0;
    // TYPE's reply is not checked, so m_typeLetter records the type that was asked for, whatever
    // the server answered.
    if (typeLetter != m_typeLetter) {
        command("TYPE", QByteArray(1, typeLetter));
        m_typeLetter = typeLetter;
    }

    // Each opener ends with the STOR accepted (class 1) or returns the store's result.
    DataChannel data(m_channel);
    // m_passive chooses the mode for every file. Each opener sends the STOR itself once its side
    // of the data path is ready.
    const int opened =
        m_passive ? openPassiveData(data, storCommand) : openActiveData(data, storCommand);
    if (opened != 1)
        return opened;
    if (m_tls) {
        // The control connection has read the server's session tickets by now
        // (TLS 1.3 sends them after the handshake), so the data connection can
        // resume its session as RFC 4217 section 10.2 asks.
        const TlsStream::Session session = m_channel.tls()->session();
        // The data connection's handshake checks the same host name as the control connection's.
        if (const int secured = data.startTls(*m_tls, m_connectedHost.toStdString(), session.get());
            secured != SocketChannel::Ok) {
            m_session.logLine(QStringLiteral("TLS on the data connection failed: %1")
                                  .arg(secured == SocketChannel::TlsFailed
                                           ? QString::fromStdString(data.tlsError())
                                           : QStringLiteral("no handshake within the time-out")));
            data.close();
            return 0;
        }
    }
    // The data connection is closed before the final reply is read, because the server sends its
    // completion reply once the data stream ends.
    const bool wholeFile = sendFile(data, localPath);
    const int closed = data.close();
    // The server's reply cannot tell a file cut short from a whole one: it
    // stores what it got and says 226 either way.
    if (!wholeFile || closed != 0) {
        m_session.logLine(QStringLiteral("The data connection ended before the end of the file."));
        return 0;
    }
    // A completion such as 226 gives class 2, which handleStore takes as stored.
    return readReply();
}

// RNFR / RNTO (RFC 959 section 4.1.3) onto the published name; the class of
// the last reply, 2 when the file is published.
int FtpEngine::publish(const QByteArray& temporary, const QByteArray& path)
{
    const int renamed = rename(temporary, path);
    // Only a class-5 refusal of the rename gets the delete-and-retry; a refusal of the second
    // rename is returned as it is.
    if (renamed != 5)
        return renamed;
    // Servers over some file systems never rename onto an existing name.
    if (!m_renameNeedsDelete) {
        m_renameNeedsDelete = true;
        m_session.logLine(
            QStringLiteral("The server does not rename onto an existing file; deleting it first."));
    }
    // The DELE's reply is not checked; the second rename's reply decides.
    command("DELE", path);
    return rename(temporary, path);
}

// RNFR must be answered with class 3 before RNTO is sent. An RNFR answered with class 2 returns 0,
// so publish sees a failure rather than success.
int FtpEngine::rename(const QByteArray& from, const QByteArray& to)
{
    const int asked = command("RNFR", from);
    if (asked != 3)
        return asked == 2 ? 0 : asked;
    return command("RNTO", to);
}

int FtpEngine::openPassiveData(DataChannel& data, const QByteArray& storCommand)
{
    // PASV is written to the channel directly, because going through command() would only set the
    // flag again.
    logCommand("PASV");
    if (m_channel.SendAll("PASV\r\n") != 0 || readReply() != 2)
        return 0;
    const auto announced = parsePassiveReply(m_reply.text());
    if (!announced) {
        m_session.logLine(QStringLiteral("Unusable PASV reply."));
        return 0;
    }
    // The data connection goes to the server we are talking to: an announced
    // address that differs (a server behind NAT, or one that would send us
    // elsewhere) is only logged.
    const quint32 server = m_channel.remoteAddress();
    if (announced->address != server) {
        m_session.logLine(
            QStringLiteral("PASV announced %1; connecting to %2 instead.")
                .arg(EngineText::dotted(announced->address), EngineText::dotted(server)));
    }
    if (data.connectTo(server, announced->port) != 0)
        return 0;
    // STOR must answer with class 1, such as 150, before any data flows. A 550 here returns 0 and
    // leaves the refusal in m_reply for refusedForMissingDirectory.
    if (command(storCommand) != 1) {
        data.close();
        return 0;
    }
    return 1;
}

// Listens on any port, tells the server where with PORT using the control connection's local
// address, sends STOR, and only then accepts, because the server connects back once it has a
// transfer to make.
int FtpEngine::openActiveData(DataChannel& data, const QByteArray& storCommand)
{
    if (data.listenAny() != 0)
        return 0;
    const int reply = command("PORT", portArgument(m_channel.localAddress(), data.listenPort()));
    if (reply != 2) {
        data.close();
        // A class-1 answer to PORT counts as a failure (0); other classes are passed on to the
        // caller.
        return reply == 1 ? 0 : reply;
    }
    if (command(storCommand) != 1) {
        data.close();
        return 0;
    }
    if (data.acceptOne() != 0)
        return 0;
    return 1;
}

bool FtpEngine::sendFile(DataChannel& data, const QString& localPath)
{
    const auto started = UploadClock::now();
    qint64 fileBytes = 0;
    // A file that cannot be opened is sent empty and the server's reply
    // decides; one that was opened must be sent to its end.
    bool wholeFile = true;
    QFile file(localPath);
    if (file.open(QIODevice::ReadOnly)) {
        wholeFile = false;
        QByteArray block(BlockSize, Qt::Uninitialized);
        // Loops until end of file, a read error, a send failure or an abort. wholeFile becomes
        // true only when read() returns 0 with no error, which is a clean end of file.
        while (!aborted()) {
            const qint64 n = file.read(block.data(), block.size());
            if (n == 0 && file.error() == QFileDevice::NoError)
                wholeFile = true;
            if (n <= 0)
                break;
            if (const int sent = data.sendAll(block.constData(), n); sent != 0) {
                m_session.logLine(QStringLiteral("Sending failed (%1).").arg(sent));
                break;
            }
            fileBytes += n;
            m_bytesSent += n;
            // The progress reported is the total for the whole run. Host events are pumped after
            // each block so that a Cancel can be seen.
            m_session.bytesSent(m_bytesSent);
            m_session.processEvents();
        }
    } else {
        m_session.logLine(QStringLiteral("Cannot open %1.").arg(localPath));
    }
    const qint64 ms = UploadClock::ElapsedMs(started);
    // Bytes per second in 64 bits: no overflow, and no division by a zero
    // count of whole seconds on a fast link.
    const qint64 rate = fileBytes * 1000 / ms;
    m_session.logLine(QStringLiteral("%1 bytes sent in %2 seconds (%3 Kbytes/sec)")
                          .arg(fileBytes)
                          .arg(NumberText::Thousandths(ms), NumberText::Thousandths(rate)));
    return wholeFile;
}

int FtpEngine::command(const QByteArray& verb, const QByteArray& argument)
{
    // PASV is sent per file by the store; here it only selects passive mode.
    if (verb.left(4).compare("PASV", Qt::CaseInsensitive) == 0) {
        m_passive = true;
        return 2;
    }
    // A null argument sends the bare verb, except for PASS, which always gets its space, so an
    // empty password still goes out as "PASS ".
    const QByteArray line = argument.isNull() && verb != "PASS" ? verb : verb + ' ' + argument;
    // A line that would break the command line is never sent; it returns 0, the same result as an
    // invalid reply code.
    if (FtpTarget::breaksCommandLine(line))
        return 0;
    logCommand(line);
    const QByteArray wire = line + "\r\n";
    const int sent = m_channel.SendAll(wire.constData(), wire.size());
    // A send failure returns the channel's code without reading a reply.
    if (sent != 0)
        return sent;
    return readReply();
}

// Each received line is logged with the passwords masked, and aborted() lets a cancel or the
// channel's time-out stop the wait. Returns the reply's class, or the read's code when the read
// fails.
int FtpEngine::readReply()
{
    const int read = FtpControl::readReplyFrom(
        m_channel, m_reply,
        [this](const QByteArray& line) { logWire(PasswordMask::inText(line, m_secrets)); },
        [this] { return aborted(); });
    if (read != SocketChannel::Ok)
        return read;
    return m_reply.replyClass();
}

// Keeps the password out of the log for the command itself; replies are masked in readReply.
void FtpEngine::logCommand(const QByteArray& line)
{
    if (line.startsWith("PASS "))
        logWire("PASS ******");
    else
        logWire(line);
}

void FtpEngine::logWire(const QByteArray& bytes)
{
    m_session.logLine(EngineText::wire(bytes));
}

// Wider than cancelled(): it is also true once the channel has given up on a time-out or a cancel,
// and then the control connection must not be used again.
bool FtpEngine::aborted() const
{
    return m_channel.abortFlag() == SocketChannel::AbortTimeOrCancel || m_session.isCancelled();
}

// Only the user's Cancel; the failure handlers use it to choose the cancelled status over an error
// status.
bool FtpEngine::cancelled() const
{
    return m_session.isCancelled();
}

// "TXT;;htm;html" gives {"txt", "htm", "html"}. Empty parts are skipped without counting toward
// the 32, and entries are lowered so that the match in isAscii ignores case.
QByteArrayList FtpEngine::asciiExtensions(const QByteArray& ascExt)
{
    QByteArrayList table;
    for (const QByteArray& part : ascExt.split(';')) {
        if (table.size() >= MaxAsciiExtensions)
            break;
        if (!part.isEmpty())
            table.append(part.left(MaxExtensionLength).toLower());
    }
    return table;
}

// Only the text after the last dot counts: "a.tar.TXT" matches "txt". A name with no dot, or one
// that ends in a dot, is always binary.
bool FtpEngine::isAscii(const QByteArrayList& table, const QByteArray& remoteName)
{
    const int dot = remoteName.lastIndexOf('.');
    if (dot < 0)
        return false;
    return table.contains(remoteName.mid(dot + 1).toLower());
}

std::optional<FtpEngine::PassiveAddress> FtpEngine::parsePassiveReply(const QByteArray& text)
{
    const int open = text.indexOf('(');
    if (open < 0)
        return std::nullopt;
    int values[6];
    int at = open + 1;
    for (int i = 0; i < 6; ++i) {
        int value = 0;
        int digits = 0;
        // The four-digit cap keeps value at 9999 or below, so the > 255 check cannot be defeated
        // by an overflow.
        while (at < text.size() && text[at] >= '0' && text[at] <= '9' && digits < 4) {
            value = value * 10 + (text[at] - '0');
            ++at;
            ++digits;
        }
        if (digits == 0 || value > 255)
            return std::nullopt;
        values[i] = value;
        if (i < 5) {
            if (at >= text.size() || text[at] != ',')
                return std::nullopt;
            ++at;
        }
    }
    PassiveAddress result;
    result.address = (quint32(values[0]) << 24) | (quint32(values[1]) << 16) |
                     (quint32(values[2]) << 8) | quint32(values[3]);
    result.port = values[4] * 256 + values[5];
    // Port 0, from p1 and p2 both 0, is rejected.
    if (result.port == 0)
        return std::nullopt;
    return result;
}

// Address 0xC0A80105 with port 5001 gives "192,168,1,5,19,137".
QByteArray FtpEngine::portArgument(quint32 address, int port)
{
    return QByteArray::number((address >> 24) & 0xff) + ',' +
           QByteArray::number((address >> 16) & 0xff) + ',' +
           QByteArray::number((address >> 8) & 0xff) + ',' + QByteArray::number(address & 0xff) +
           ',' + QByteArray::number(port >> 8) + ',' + QByteArray::number(port & 0xff);
}

// "pub/a.jpg" gives "pub/.a.jpg.part". With no slash, lastIndexOf gives -1, so "a.jpg" gives
// ".a.jpg.part".
QByteArray FtpEngine::temporaryPath(const QByteArray& path)
{
    const int slash = path.lastIndexOf('/');
    return path.left(slash + 1) + '.' + path.mid(slash + 1) + ".part";
}

// A slash ends a level only when the character before it is not a slash, and index 0 is never
// checked. So "/a//b/" gives "/a" and "/a//b", and "a/b" gives "a" and "a/b".
QByteArrayList FtpEngine::directoryLevels(const QByteArray& directory)
{
    QByteArrayList levels;
    for (int i = 1; i < directory.size(); ++i) {
        if (directory[i] == '/' && directory[i - 1] != '/')
            levels.append(directory.left(i));
    }
    if (!directory.isEmpty() && !directory.endsWith('/'))
        levels.append(directory);
    return levels;
}

// sendAs bytes are used as they are given. Otherwise the local file's name, without its
// directories, is encoded as CP932, and an empty result makes handleStore refuse the entry.
QByteArray FtpEngine::remoteName(const UploadSession::Entry& entry)
{
    if (!entry.sendAs.isEmpty())
        return entry.sendAs;
    const QString fileName = QFileInfo(entry.localPath).fileName();
    return Cp932::encode(fileName).value_or(QByteArray());
}
