#pragma once

#include "uploader/engines/HttpMultipart.h"
#include "uploader/engines/UploadEngine.h"
#include "uploader/engines/UploadSession.h"

#include <QByteArray>
#include <QList>
#include <chrono>
#include <optional>

class SocketChannel;

// Uploads the session's whole list in one HTTP/1.0 POST (RFC 1945) whose
// body is multipart/form-data (RFC 2388), directly or through an HTTP proxy,
// and reads the reply. The body is streamed: its head is built first, the
// files follow from disk in blocks. Runs on the caller's thread; every wait
// pumps the host's events through the channel and is bounded by its time-out.
class HttpEngine final : public UploadEngine
{
public:
    // File bytes go to the socket in blocks of this size; the progress is
    // reported after each. Every report redraws the panel and runs the
    // host's events, so blocks as large as the FTP engine's keep a large
    // upload from spending its time on progress.
    static constexpr int BlockSize = 64 * 1024;
    // Longest reply line kept, and the most of a reply this engine holds: a
    // server that sends more is broken or hostile.
    static constexpr int LineCapacity = 8192;
    static constexpr qsizetype MaxHeaderBlock = 64 * 1024;
    static constexpr qsizetype MaxBody = 1024 * 1024;

    // Where the request goes, from "http://host[:port[:timeout]]/path".
    struct Target
    {
        QByteArray host;
        int port = 80;
        int timeoutSeconds = 120;
        QByteArray path = "/";
        // host or host:port as written, without the time-out field: the Host
        // header, and with the scheme and path the URL a proxy is given.
        QByteArray hostHeader;
    };
    // Nothing when the URL is not http:// or a port or time-out is no number.
    static std::optional<Target> parseTarget(const QByteArray& url, int defaultTimeoutSeconds);
    // A proxy "host[:port[:timeout]]"; port and time-out default to the target's.
    static Target parseProxy(const QByteArray& proxy, const Target& target);
    // A text that would break the quoted file name of a part head.
    static bool breaksPartHead(const QString& text);

    HttpEngine(UploadSession& session, SocketChannel& channel);
    ~HttpEngine() override;

    int run() override;

private:
    // The upload moves through these states; each has one handler.
    enum class State
    {
        Prepare,    // URL check, the table of files, the body's layout
        Connect,    // opening the connection, to the server or the proxy
        SendHead,   // the header block, the magic part and the text fields
        SendFile,   // the next file's part head and bytes; the closing line
        ReadHeader, // the reply's status line and header block
        ReadBody,   // a 2xx reply's body
        Done,       // upload succeeded
        Failed,     // the outcome is set; the channel is closed
    };

    struct TableEntry
    {
        QString localPath;
        QByteArray sendAs;
        QByteArray name;
        qint64 size = 0;
    };

    void setState(State next);
    State handlePrepare();
    State handleConnect();
    State handleSendHead();
    State handleSendFile();
    State handleReadHeader();
    State handleReadBody();

    bool buildTable();
    QByteArray headerBlock() const;
    std::optional<int> sendFileBytes(const TableEntry& entry);
    int readHeaderLine(QByteArray& line);

    State urlFailed();
    State refused(const QString& status, const QString& progress, const QString& why);
    State cancelled();
    State connectFailed(int code);
    State sendFailed(int code);
    State serverFailed();
    State endAfterConnect(int result, const QString& status);

    UploadSession& m_session;
    SocketChannel& m_channel;
    State m_state = State::Prepare;
    Target m_target;
    bool m_useProxy = false;
    QList<TableEntry> m_table;
    std::optional<HttpMultipart> m_body;
    int m_nextEntry = 0;
    qint64 m_bytesSent = 0;
    int m_status = 0;
    qint64 m_contentLength = -1;
    QByteArray m_responseHeader;
    QByteArray m_responseBody;
    std::chrono::steady_clock::time_point m_replyDeadline;
    int m_result = 0;
    std::chrono::steady_clock::time_point m_started;
};
