/*
 * Runs one HTTP upload as a state machine: run resets the session's display and outcome, then
 * calls the handler for the current state until one returns Done or Failed. Prepare checks the URL
 * and plans the body from the file table, Connect opens the socket to the server or proxy,
 * SendHead and SendFile stream the request, and the read states collect the reply under one
 * deadline. Each failure helper sets the session's result and status and returns Failed; m_result
 * is Succeeded only after a reply body was read.
 */
#include "uploader/engines/HttpEngine.h"

#include "base/Cp932.h"
#include "uploader/engines/EngineText.h"
#include "uploader/net/SocketChannel.h"
#include "uploader/support/Base64.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <utility>

namespace {

constexpr int DefaultPort = 80;

bool startsWithNoCase(const QByteArray& text, const char* prefix)
{
    // A text shorter than the prefix comes back whole from left and so never compares equal.
    return text.left(qstrlen(prefix)).compare(prefix, Qt::CaseInsensitive) == 0;
}

// A number field of an authority; nothing when it is there but no number.
std::optional<int> numberField(const QByteArrayList& fields, int index, int fallback)
{
    // A missing or empty field takes the fallback, so "host::60" keeps port 80; a non-number or a
    // negative number gives nothing.
    if (fields.size() <= index || fields[index].isEmpty())
        return fallback;
    bool ok = false;
    const int value = fields[index].toInt(&ok);
    if (!ok || value < 0)
        return std::nullopt;
    return value;
}

QByteArray basicLine(const char* field, const QByteArray& credentials)
{
    // The credentials text is encoded exactly as given; nothing is added between user and password
    // here.
    return QByteArray(field) + ": Basic " +
           QByteArray::fromStdString(Base64::Encode(credentials.toStdString())) + "\r\n";
}

// The header block as logged: credentials are never written to the log.
QByteArray maskedHeaderBlock(const QByteArray& block)
{
    // Split at LF only, so each line keeps its CR; the masked line ends in "\r" so the CRLF comes
    // back when the lines are joined.
    QByteArrayList lines = block.split('\n');
    for (QByteArray& line : lines) {
        if (startsWithNoCase(line, "Authorization: Basic ") ||
            startsWithNoCase(line, "Proxy-Authorization: Basic ")) {
            // "Basic " is six bytes long, so everything after it, the encoded credentials, becomes
            // "******".
            line = line.left(line.indexOf("Basic ") + 6) + "******\r";
        }
    }
    return lines.join('\n');
}

} // namespace

std::optional<HttpEngine::Target> HttpEngine::parseTarget(const QByteArray& url,
                                                          int defaultTimeoutSeconds)
{
    if (!startsWithNoCase(url, "http://"))
        return std::nullopt;
    // Anything that would end the request line early is no URL of ours.
    if (url.contains('\r') || url.contains('\n') || url.contains('\0') || url.contains(' '))
        return std::nullopt;
    const QByteArray rest = url.mid(7);
    const int slash = rest.indexOf('/');
    Target target;
    // With no path the request goes to "/"; a path keeps its leading slash.
    target.path = slash < 0 ? QByteArray("/") : rest.mid(slash);
    const QByteArrayList fields = (slash < 0 ? rest : rest.left(slash)).split(':');
    target.host = fields[0];
    const auto port = numberField(fields, 1, DefaultPort);
    const auto timeout = numberField(fields, 2, defaultTimeoutSeconds);
    if (target.host.isEmpty() || !port || !timeout || fields.size() > 3)
        return std::nullopt;
    target.port = *port;
    target.timeoutSeconds = *timeout;
    target.hostHeader = fields.size() >= 2 ? target.host + ':' + fields[1] : target.host;
    return target;
}

HttpEngine::Target HttpEngine::parseProxy(const QByteArray& proxy, const Target& target)
{
    // Unlike parseTarget, a proxy field that is no number does not fail: "proxy:x" simply uses the
    // target's port.
    const QByteArrayList fields = proxy.trimmed().split(':');
    Target result = target;
    result.host = fields[0];
    result.port = numberField(fields, 1, target.port).value_or(target.port);
    result.timeoutSeconds =
        numberField(fields, 2, target.timeoutSeconds).value_or(target.timeoutSeconds);
    return result;
}

bool HttpEngine::breaksPartHead(const QString& text)
{
    // A quote would end filename="..." early; CR, LF or NUL would end or cut the header line.
    return text.contains(QLatin1Char('"')) || text.contains(QLatin1Char('\r')) ||
           text.contains(QLatin1Char('\n')) || text.contains(QChar(0));
}

HttpEngine::HttpEngine(UploadSession& session, SocketChannel& channel)
    : m_session(session), m_channel(channel)
{}

HttpEngine::~HttpEngine() = default;

int HttpEngine::run()
{
    m_session.setHTMLResult({});
    m_session.setResult(0);
    m_started = std::chrono::steady_clock::now();
    // The cancel flag is cleared before any work, so only a cancel made during this upload counts.
    m_session.clearCancel();
    m_session.processEvents();
    m_session.setListEnabled(false);
    m_session.setProgressLine({});

    using Handler = State (HttpEngine::*)();
    // Done and Failed have no handler: the loop ends as soon as a handler returns one of them.
    static constexpr std::pair<State, Handler> Handlers[] = {
        {State::Prepare, &HttpEngine::handlePrepare},
        {State::Connect, &HttpEngine::handleConnect},
        {State::SendHead, &HttpEngine::handleSendHead},
        {State::SendFile, &HttpEngine::handleSendFile},
        {State::ReadHeader, &HttpEngine::handleReadHeader},
        {State::ReadBody, &HttpEngine::handleReadBody},
    };
    m_state = State::Prepare;
    while (m_state != State::Done && m_state != State::Failed) {
        for (const auto& [state, handler] : Handlers) {
            if (state == m_state) {
                setState((this->*handler)());
                break;
            }
        }
    }
    return m_result;
}

void HttpEngine::setState(State next)
{
    m_state = next;
}

HttpEngine::State HttpEngine::handlePrepare()
{
    const auto target = parseTarget(m_session.url(), m_session.defaultTimeoutSeconds());
    if (!target)
        return urlFailed();
    m_target = *target;

    m_session.setStatus(QStringLiteral("前処理中..."));
    const int count = m_session.entries().size();
    if (count > HttpMultipart::MaxFiles) {
        // Sending only the first ones would report success for files that never went.
        return refused(QStringLiteral("送信エラー  0"),
                       QStringLiteral("ファイル数が多すぎます (%1 > %2)")
                           .arg(count)
                           .arg(HttpMultipart::MaxFiles),
                       QStringLiteral("Refused: %1 files, at most %2 go in one request.")
                           .arg(count)
                           .arg(HttpMultipart::MaxFiles));
    }
    // buildTable already set m_state to Failed and the outcome when it refused; otherwise a false
    // result means the user cancelled.
    if (!buildTable())
        return m_state == State::Failed ? State::Failed : cancelled();

    QList<HttpMultipart::File> files;
    for (const TableEntry& entry : m_table)
        files.append({entry.name, entry.size});
    // Empty parameters are left out of the body by plan; the rest keep their numbers para1 to
    // para3.
    m_body = HttpMultipart::plan({m_session.para1(), m_session.para2(), m_session.para3()}, files);
    // The file count was checked above, so a failure here means an offset or the total size passed
    // MagicLimit.
    if (!m_body) {
        return refused(
            QStringLiteral("送信エラー  0"),
            QStringLiteral("サイズが大きすぎます (%1 バイトまで)").arg(HttpMultipart::MagicLimit),
            QStringLiteral("Refused: the body passes %1 bytes, which the magic field "
                           "cannot describe.")
                .arg(HttpMultipart::MagicLimit));
    }
    return State::Connect;
}

// False when the upload ended while the table was built: refused (the state
// is then Failed) or cancelled.
bool HttpEngine::buildTable()
{
    const QList<UploadSession::Entry> entries = m_session.entries();
    m_table.clear();
    for (int i = 0; i < entries.size(); ++i) {
        const UploadSession::Entry& entry = entries[i];
        m_session.selectEntry(i);
        // Judged on the text: after a charset conversion a quote or a line
        // end could hide inside a multibyte character.
        std::optional<QByteArray> name =
            entry.sendAs.isEmpty() ? Cp932::encode(entry.localPath) : entry.sendAs;
        // The name is empty or missing when sendAs is empty and the local path does not encode to
        // Cp932 bytes.
        if (breaksPartHead(entry.text) || breaksPartHead(entry.localPath) || !name ||
            name->isEmpty()) {
            m_state = refused(QStringLiteral("ファイル名エラー %1").arg(entry.text), {},
                              QStringLiteral("Refused file name: %1").arg(entry.text));
            return false;
        }
        // The size is taken now and announced in the body; sendFileBytes later refuses a file
        // whose size has changed since.
        m_table.append({entry.localPath, entry.sendAs, *name, QFileInfo(entry.localPath).size()});
        // Events run after each entry so a cancel is noticed while a long list is checked.
        m_session.processEvents();
        if (m_session.isCancelled())
            return false;
    }
    return true;
}

HttpEngine::State HttpEngine::handleConnect()
{
    const QByteArray proxy = m_session.proxy().trimmed();
    // A host without a dot is on the local network: never through the proxy.
    m_useProxy = !proxy.isEmpty() && m_target.host.contains('.');
    const Target peer = m_useProxy ? parseProxy(proxy, m_target) : m_target;

    m_session.setStatus(QStringLiteral("接続中..."));
    m_session.logLine(
        QStringLiteral("Connecting... %1:%2").arg(EngineText::wire(peer.host)).arg(peer.port));
    const int code = m_channel.Open(peer.host.toStdString(), peer.port, peer.timeoutSeconds);
    // Any result other than Ok is shown as the connection error code.
    if (code != SocketChannel::Ok)
        return connectFailed(code);
    m_session.setStatus(QStringLiteral("アップロード中... "));
    // m_bytesSent totals file bytes over all entries and feeds the progress display.
    m_bytesSent = 0;
    m_nextEntry = 0;
    m_session.sendingStarted();
    return State::SendHead;
}

QByteArray HttpEngine::headerBlock() const
{
    // A proxy needs the whole URL; the time-out field is ours alone and
    // means nothing to it.
    const QByteArray target =
        m_useProxy ? m_session.url().left(7) + m_target.hostHeader + m_target.path : m_target.path;
    QByteArray block = "POST " + target + " HTTP/1.0\r\n";
    if (const QByteArray auth = m_session.auth(); !auth.isEmpty())
        block += basicLine("Authorization", auth);
    if (const QByteArray proxyAuth = m_session.proxyAuth(); !proxyAuth.isEmpty())
        block += basicLine("Proxy-Authorization", proxyAuth);
    if (const QByteArray page = m_session.pageUrl(); !page.isEmpty())
        block += "Referer: " + page + "\r\n";
    if (const QByteArray cookie = m_session.cookie(); !cookie.isEmpty())
        block += "Cookie: " + cookie + "\r\n";
    block += "Host: " + m_target.hostHeader + "\r\n";
    block += "User-Agent: Tovrasend/1.0\r\n";
    // The length comes from the plan made before the connection; every byte sent afterwards must
    // add up to it.
    block += QByteArray("Content-Type: multipart/form-data; boundary=") + HttpMultipart::Boundary +
             "\r\nContent-Length: " + QByteArray::number(m_body->contentLength()) + "\r\n\r\n";
    return block;
}

HttpEngine::State HttpEngine::handleSendHead()
{
    const QByteArray block = headerBlock();
    // Only the logged copy is masked; the block sent below carries the real credentials.
    m_session.logLine(EngineText::wire(maskedHeaderBlock(block)));
    // Header block, magic part, then the text fields; the file parts follow one per call of
    // handleSendFile.
    for (const QByteArray* piece : {&block, &m_body->magicPart(), &m_body->fieldParts()}) {
        if (const int sent = m_channel.SendAll(piece->constData(), piece->size()); sent != 0)
            return sendFailed(sent);
    }
    return State::SendFile;
}

HttpEngine::State HttpEngine::handleSendFile()
{
    // A cancel is passed on as a time-out; endAfterConnect then sees the cancel flag and reports
    // it as the cancel.
    if (m_session.isCancelled())
        return sendFailed(SocketChannel::TimedOut);
    if (m_nextEntry >= m_table.size()) {
        const QByteArray closing = HttpMultipart::closing();
        if (const int sent = m_channel.SendAll(closing.constData(), closing.size()); sent != 0)
            return sendFailed(sent);
        m_session.setStatus(QStringLiteral("応答待ちです..."));
        m_session.logLine(QStringLiteral("Waiting response..."));
        // One channel time-out covers the whole reply, header and body, counted from the end of
        // the request.
        m_replyDeadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(m_channel.timeoutMs());
        return State::ReadHeader;
    }

    // The index advances before sending, so each call sends one file and returns SendFile for the
    // next.
    const int index = m_nextEntry++;
    const TableEntry& entry = m_table[index];
    m_session.selectEntry(index);
    m_session.setStatus(QStringLiteral("アップロード中...  %1").arg(index + 1));
    if (entry.sendAs.isEmpty()) {
        m_session.logLine(
            QStringLiteral("Sending... %1 (%2 bytes)").arg(entry.localPath).arg(entry.size));
    } else {
        m_session.logLine(QStringLiteral("Sending... %1 (%2 bytes) as %3")
                              .arg(entry.localPath)
                              .arg(entry.size)
                              .arg(EngineText::wire(entry.sendAs)));
    }
    const QByteArray head = m_body->fileHead(index);
    if (const int sent = m_channel.SendAll(head.constData(), head.size()); sent != 0)
        return sendFailed(sent);
    // A file failure arrives as 0 and is shown as "送信エラー  0" after the channel is closed.
    if (const auto failed = sendFileBytes(entry))
        return sendFailed(*failed);
    return State::SendFile;
}

// Exactly the announced bytes, read block by block: a mapping of a file that
// shrinks under it would end the process with SIGBUS. Nothing when every
// byte went; else the code shown (0 when the file itself failed).
std::optional<int> HttpEngine::sendFileBytes(const TableEntry& entry)
{
    QFile file(entry.localPath);
    // Blocks go straight from the file into ours: a buffered read would copy each twice.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        m_session.logLine(QStringLiteral("Cannot open %1.").arg(entry.localPath));
        return 0;
    }
    // The length and the offsets are already sent: a file of another size
    // cannot be sent without breaking them.
    if (file.size() != entry.size) {
        m_session.logLine(QStringLiteral("%1 changed size: %2 bytes, %3 announced.")
                              .arg(entry.localPath)
                              .arg(file.size())
                              .arg(entry.size));
        return 0;
    }
    QByteArray block(BlockSize, Qt::Uninitialized);
    qint64 left = entry.size;
    while (left > 0) {
        // At most the bytes still due are read, so a file that grew after the check never sends
        // more than announced.
        const qint64 n = file.read(block.data(), std::min<qint64>(BlockSize, left));
        // 0 means the file ended early and -1 a read error; both leave the body shorter than
        // announced.
        if (n <= 0) {
            m_session.logLine(
                QStringLiteral("%1 ended before its announced size.").arg(entry.localPath));
            return 0;
        }
        if (const int sent = m_channel.SendAll(block.constData(), n); sent != 0)
            return sent;
        left -= n;
        m_bytesSent += n;
        m_session.bytesSent(m_bytesSent);
        m_session.processEvents();
        // Checked after each block so a cancel stops a large file within one block.
        if (m_session.isCancelled())
            return SocketChannel::TimedOut;
    }
    return std::nullopt;
}

int HttpEngine::readHeaderLine(QByteArray& line)
{
    std::string text;
    const int read = m_channel.ReadLine(text, LineCapacity);
    // A non-zero result from ReadLine is the channel's error code and is passed on unchanged.
    if (read != 0)
        return read;
    line = QByteArray::fromStdString(text);
    // A reply that keeps trickling in is bounded like any other wait.
    if (std::chrono::steady_clock::now() > m_replyDeadline) {
        m_channel.markTimedOut();
        return SocketChannel::TimedOut;
    }
    return 0;
}

HttpEngine::State HttpEngine::handleReadHeader()
{
    for (;;) {
        QByteArray line;
        if (const int read = readHeaderLine(line); read != 0)
            return sendFailed(read);
        // Each line is stored with its CRLF put back; the size limit counts these stored bytes.
        m_responseHeader += line + "\r\n";
        if (m_responseHeader.size() > MaxHeaderBlock) {
            m_session.logLine(
                QStringLiteral("The reply's header block passes %1 bytes.").arg(MaxHeaderBlock));
            return serverFailed();
        }
        if (line.isEmpty())
            break;
        if (startsWithNoCase(line, "HTTP/")) {
            const int space = line.indexOf(' ');
            if (space < 0) {
                m_session.setProgressLine(EngineText::wire(line));
                m_session.logLine(EngineText::wire(m_responseHeader));
                return serverFailed();
            }
            // The status is the number after the first space, e.g. "HTTP/1.1 201 Created" gives
            // 201; a non-number gives 0.
            m_status = line.mid(space + 1).split(' ').value(0).toInt();
            // A 3xx status is shown but reading goes on to the end of the header, where the check
            // below fails it; other non-2xx statuses fail at once.
            if (m_status < 200 || m_status > 299) {
                m_session.setProgressLine(EngineText::wire(line));
                if (m_status < 300 || m_status > 399) {
                    m_session.logLine(EngineText::wire(m_responseHeader));
                    return serverFailed();
                }
            }
        } else if (startsWithNoCase(line, "CONTENT-LENGTH:")) {
            bool ok = false;
            // 15 is the length of "CONTENT-LENGTH:"; a bad or negative value gives -1, and the
            // body is then read until the connection ends.
            const qint64 length = line.mid(15).trimmed().toLongLong(&ok);
            m_contentLength = ok && length >= 0 ? length : -1;
        }
    }
    m_session.logLine(EngineText::wire(m_responseHeader));
    m_responseHeader.clear();
    // Also fails a header with no "HTTP/" line at all, since the status then stays 0.
    if (m_status < 200 || m_status > 299)
        return serverFailed();
    return State::ReadBody;
}

HttpEngine::State HttpEngine::handleReadBody()
{
    // The body ends with the connection, or once Content-Length bytes came.
    while (m_contentLength < 0 || m_responseBody.size() < m_contentLength) {
        if (std::chrono::steady_clock::now() > m_replyDeadline)
            break;
        std::string chunk;
        if (m_channel.ReadAvailable(chunk) != 0)
            break;
        m_responseBody.append(chunk.data(), static_cast<qsizetype>(chunk.size()));
        if (m_responseBody.size() > MaxBody) {
            m_session.logLine(QStringLiteral("The reply's body passes %1 bytes.").arg(MaxBody));
            return serverFailed();
        }
    }
    // A cancel noticed here fails the upload even when the whole body arrived.
    if (m_session.isCancelled())
        return sendFailed(SocketChannel::TimedOut);
    if (m_contentLength >= 0)
        m_responseBody.truncate(m_contentLength);

    // The shown result stops at the first NUL; with no NUL the whole body is used.
    const QByteArray text = m_responseBody.left(m_responseBody.indexOf('\0'));
    const QString result = EngineText::wire(m_responseBody.contains('\0') ? text : m_responseBody);
    const QString status = EngineText::completion(m_started);
    m_session.setStatus(status);
    m_channel.Close();
    m_session.setHTMLResult(result);
    m_session.sendingEnded(true, status, result);
    // The only place m_result becomes Succeeded.
    m_result = Succeeded;
    return State::Done;
}

HttpEngine::State HttpEngine::urlFailed()
{
    m_session.setProgressLine(EngineText::urlError(EngineText::wire(m_session.url())));
    // Results used here: -1 bad URL, -2 cancelled, -3 connection failed, -4 refused or send
    // failed, -5 server error.
    m_session.setResult(-1);
    m_result = 0;
    return State::Failed;
}

// An upload that cannot be sent as asked ends before any connection.
HttpEngine::State HttpEngine::refused(const QString& status, const QString& progress,
                                      const QString& why)
{
    // Only reached from the Prepare state, before the channel is opened, so nothing is closed and
    // sendingEnded is not called.
    m_session.logLine(why);
    m_session.setResult(-4);
    m_session.setStatus(status);
    m_session.setProgressLine(progress);
    m_result = 0;
    return State::Failed;
}

HttpEngine::State HttpEngine::cancelled()
{
    m_session.setResult(-2);
    m_session.setStatus(QStringLiteral("キャンセルされました"));
    m_result = 0;
    return State::Failed;
}

HttpEngine::State HttpEngine::connectFailed(int code)
{
    // A cancel during connecting is reported as the cancel, with m_result 0; otherwise m_result
    // carries the channel's code.
    m_channel.Close();
    if (m_session.isCancelled())
        return cancelled();
    m_session.setStatus(QStringLiteral("接続エラー %1").arg(code));
    m_session.setResult(-3);
    m_result = code;
    return State::Failed;
}

HttpEngine::State HttpEngine::sendFailed(int code)
{
    return endAfterConnect(-4, QStringLiteral("送信エラー  %1").arg(code));
}

HttpEngine::State HttpEngine::serverFailed()
{
    return endAfterConnect(-5, QStringLiteral("サーバ エラー"));
}

// A failure once connected: a cancel that caused it is reported as the cancel.
HttpEngine::State HttpEngine::endAfterConnect(int result, const QString& status)
{
    // The channel is closed first so every failure after connecting leaves it closed before the
    // outcome is reported.
    m_channel.Close();
    const bool cancelled = m_session.isCancelled();
    m_session.setResult(cancelled ? -2 : result);
    const QString shown = cancelled ? QStringLiteral("キャンセルされました") : status;
    m_session.setStatus(shown);
    m_session.sendingEnded(false, shown, {});
    m_result = 0;
    return State::Failed;
}
