/*
 * Sends one command at a time over the borrowed SocketChannel and reads the whole reply into
 * m_reply through readReplyFrom, which the upload engine also calls directly with its own reply
 * and abort test. Every line sent or received goes through keep, which masks the secrets from
 * setSecrets and caps the transcript. For that reason, setSecrets must come before any command
 * whose lines should be masked.
 */
#include "uploader/engines/FtpControl.h"

#include "uploader/engines/FtpTarget.h"
#include "uploader/net/SocketChannel.h"
#include "uploader/support/PasswordMask.h"

#include <chrono>
#include <string>

FtpControl::FtpControl(SocketChannel& channel) : m_channel(channel) {}

int FtpControl::command(const QByteArray& verb, const QByteArray& argument)
{
    const bool isPass = verb == "PASS";
    // PASS always carries its argument, so a null password is sent as "PASS " rather than "PASS".
    const QByteArray line = argument.isNull() && !isPass ? verb : verb + ' ' + argument;
    // The reply is reset before the safety check, so a refused line leaves no stale reply behind.
    m_reply.begin();
    if (FtpTarget::breaksCommandLine(line))
        return UnsafeLine;
    // The command is recorded before it is sent, so the transcript shows it even when the send
    // fails.
    keep("> " + (isPass ? QByteArray("PASS ") + PasswordMask::Stars : line));
    const QByteArray wire = line + "\r\n";
    const int sent = m_channel.SendAll(wire.constData(), wire.size());
    if (sent != SocketChannel::Ok)
        return sent;
    return readReply();
}

int FtpControl::readReply()
{
    return readReplyFrom(
        m_channel, m_reply, [this](const QByteArray& line) { keep("< " + line); },
        [] { return false; });
}

int FtpControl::readReplyFrom(SocketChannel& channel, FtpReply& reply,
                              const std::function<void(const QByteArray&)>& onLine,
                              const std::function<bool()>& aborted)
{
    reply.begin();
    const qint64 limitMs = channel.timeoutMs();
    const auto started = std::chrono::steady_clock::now();
    std::string line;
    for (;;) {
        const int read = channel.ReadLine(line, LineCapacity);
        if (read != SocketChannel::Ok)
            return read;
        const QByteArray bytes = QByteArray::fromStdString(line);
        onLine(bytes);
        // A false result from addLine ends the reply with Ok; aborted() is polled once for each
        // line.
        if (!reply.addLine(bytes, aborted()))
            return SocketChannel::Ok;
        // Each line has its own bound inside ReadLine; a reply that keeps
        // going is bounded as a whole as well.
        using namespace std::chrono;
        // The limit is measured from the start of the whole reply, not from the last line.
        if (duration_cast<milliseconds>(steady_clock::now() - started).count() > limitMs) {
            channel.markTimedOut();
            return SocketChannel::TimedOut;
        }
    }
}

QByteArray FtpControl::shownReply() const
{
    return PasswordMask::inText(m_reply.firstLine(), m_secrets);
}

void FtpControl::note(const QByteArray& text)
{
    keep("# " + text);
}

void FtpControl::keep(const QByteArray& line)
{
    // Once the limit is reached, newer lines are dropped and the older ones are kept.
    if (m_transcript.size() < TranscriptLimit)
        m_transcript.append(PasswordMask::inText(line, m_secrets));
}
