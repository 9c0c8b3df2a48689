#pragma once

#include "uploader/engines/FtpProxyLogin.h"
#include "uploader/engines/FtpReply.h"
#include "uploader/engines/FtpTarget.h"
#include "uploader/engines/UploadEngine.h"
#include "uploader/engines/UploadSession.h"

#include <QByteArrayList>
#include <chrono>
#include <memory>
#include <optional>

class DataChannel;
class SocketChannel;
class TlsContext;

// Uploads the session's list to an FTP server (RFC 959): logs in directly or
// through an FTP-level proxy, stores every entry with STOR into one
// directory over passive or active data connections (making that directory
// when the session asks for it and the server says it is missing), and
// reports through the session. Runs on the caller's thread; every wait pumps the host's events
// through the channel and is bounded by its time-out.
class FtpEngine final : public UploadEngine
{
public:
    // Outcome of run(): 1 when every file was stored, 0 when a store failed
    // or the upload was cancelled, else the connect or login error code.
    static constexpr int Stored = Succeeded;
    // Longest greeting or login answer's text shown in the progress line.
    static constexpr int ShownReplyLimit = 256;
    // File bytes are read and handed to the data connection in blocks of this size.
    static constexpr int BlockSize = 64 * 1024;
    // Every file is stored when QUIT is sent, so its reply changes nothing:
    // a server that never answers it must not hold a finished upload.
    static constexpr int QuitReplyWaitMs = 2000;

    FtpEngine(UploadSession& session, SocketChannel& channel);
    ~FtpEngine() override;

    int run() override;

    // The AscExt table: at most 32 extensions of at most 31 characters.
    static QByteArrayList asciiExtensions(const QByteArray& ascExt);
    static bool isAscii(const QByteArrayList& table, const QByteArray& remoteName);
    // Reads the six numbers after the first "(" of a 227 reply; nothing when
    // they are missing or any is above 255.
    struct PassiveAddress
    {
        quint32 address = 0; // host byte order
        int port = 0;
    };
    static std::optional<PassiveAddress> parsePassiveReply(const QByteArray& text);
    // The argument of PORT (RFC 959 section 4.1.2): the address (host byte
    // order) and the port as six numbers "h1,h2,h3,h4,p1,p2".
    static QByteArray portArgument(quint32 address, int port);
    static QByteArray remoteName(const UploadSession::Entry& entry);
    // The one temporary name a file is stored under before its rename: in the
    // same directory, so the rename never crosses a file system, and fixed, so
    // a lost connection leaves at most one stray file that the next run
    // overwrites.
    static QByteArray temporaryPath(const QByteArray& path);
    // Each level of a remote directory, outermost first ("a", "a/b"); empty
    // parts of a doubled or trailing "/" name no level of their own.
    static QByteArrayList directoryLevels(const QByteArray& directory);

private:
    // The control connection moves through these states; each has one handler.
    enum class State
    {
        Connect,  // opening the control connection, to the server or the proxy
        Greeting, // awaiting the 220 greeting
        Secure,   // TLS required: AUTH TLS and the handshake, before any password
        Login,    // USER / PASS, or the proxy's dialogue
        Protect,  // TLS required: PBSZ 0 and PROT P, so data connections use TLS too
        Prepare,  // logged in: AscExt table, PASV flag, bar and clock
        Store,    // storing the list's next entry
        MakeDirs, // a store was refused for a missing directory: MKD each level, store again
        Quit,     // every file stored: QUIT and close
        Done,     // upload succeeded
        Failed,   // the outcome is set; the channel is closed
    };

    void setState(State next);
    State handleConnect();
    State handleGreeting();
    State handleSecure();
    State handleLogin();
    State handleProtect();
    State handlePrepare();
    State handleStore();
    State handleMakeDirs();
    State handleQuit();

    State connectFailed(int code);
    State loginFailed(int code, const QString& reason = {});
    State storeFailed(int storeResult);
    bool refusedForMissingDirectory(int storeResult) const;
    State urlFailed();
    void showServerReply();

    int loginDirect();
    int loginThroughProxy();
    int storeFile(const QByteArray& storCommand, char typeLetter, const QString& localPath);
    int publish(const QByteArray& temporary, const QByteArray& path);
    int rename(const QByteArray& from, const QByteArray& to);
    int openPassiveData(DataChannel& data, const QByteArray& storCommand);
    int openActiveData(DataChannel& data, const QByteArray& storCommand);
    bool sendFile(DataChannel& data, const QString& localPath);

    // Sends one command and returns its reply class (1-5), 0 for an invalid
    // code, or a negative or error code of the channel.
    int command(const QByteArray& verb, const QByteArray& argument = {});
    int readReply();
    void logCommand(const QByteArray& line);
    void logWire(const QByteArray& bytes);
    bool aborted() const;
    bool cancelled() const;

    UploadSession& m_session;
    SocketChannel& m_channel;
    State m_state = State::Connect;
    FtpTarget m_target;
    FtpProxyLogin m_proxy;
    bool m_useProxy = false;
    // Passwords of this login, drawn as stars wherever a server's reply is shown.
    QByteArrayList m_secrets;
    FtpReply m_reply;
    // Set when TLS is required: the trust of every connection of the upload,
    // shared with the other uploads of the same options.
    std::shared_ptr<const TlsContext> m_tls;
    // The host the control connection went to, whose certificate must match.
    QByteArray m_connectedHost;
    bool m_publishByRename = false;
    // A server that refuses to rename onto an existing name is logged once.
    bool m_renameNeedsDelete = false;
    // The remote directory is made at most once a run: every file goes into it.
    bool m_createDirs = false;
    bool m_dirsTried = false;
    // The refusal of the deepest MKD, shown if the store made again fails too.
    std::optional<FtpReply> m_dirRefusal;
    QByteArrayList m_asciiTable;
    // PASV was asked for: every data connection is opened passively.
    bool m_passive = false;
    // The representation type the server was last told (TYPE A at login).
    char m_typeLetter = 'A';
    QList<UploadSession::Entry> m_entries;
    int m_nextEntry = 0;
    qint64 m_bytesSent = 0;
    int m_result = 0;
    std::chrono::steady_clock::time_point m_started;
};
