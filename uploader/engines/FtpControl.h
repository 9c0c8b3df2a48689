#pragma once

#include "uploader/engines/FtpReply.h"

#include <QByteArray>
#include <QByteArrayList>
#include <functional>

class SocketChannel;

// The control connection's dialogue of an FTP client (RFC 959 section 4.2):
// one command line out, one whole reply in, every wait bounded by the
// channel's time-out. Passwords never reach the transcript: a PASS line is
// kept as "PASS ******" and every secret inside a reply is drawn as stars.
class FtpControl
{
public:
    // Longest line taken from the server; the rest of a longer one is dropped.
    static constexpr int LineCapacity = 4096;
    // A command that would carry a CR, LF or NUL is refused and never sent:
    // it would end the line early and smuggle in a second command.
    static constexpr int UnsafeLine = -100;
    // The transcript keeps this many lines; a server that talks without end
    // must not grow it without end.
    static constexpr int TranscriptLimit = 500;

    explicit FtpControl(SocketChannel& channel);

    // Texts drawn as stars wherever a line is kept or shown.
    void setSecrets(const QByteArrayList& secrets) { m_secrets = secrets; }

    // Sends "verb argument" (verb alone when argument is null; PASS always
    // carries its argument) and reads the reply. SocketChannel::Ok when a
    // reply was read (see reply()), UnsafeLine, or the channel's code of the
    // send or read that failed.
    int command(const QByteArray& verb, const QByteArray& argument = {});
    // Reads one reply without sending: the greeting, the end of a transfer.
    int readReply();

    // Reads one whole reply into `reply`, handing every line to onLine as it
    // comes; aborted() ends the reply with the abort code (FtpReply). Each
    // line is bounded inside the channel, the whole reply by its time-out as
    // well. SocketChannel::Ok, or the code of the read that failed. The
    // upload engine reads its replies through it too.
    static int readReplyFrom(SocketChannel& channel, FtpReply& reply,
                             const std::function<void(const QByteArray&)>& onLine,
                             const std::function<bool()>& aborted);

    const FtpReply& reply() const { return m_reply; }
    int replyClass() const { return m_reply.replyClass(); }
    // The reply's first line, secrets drawn as stars.
    QByteArray shownReply() const;
    // Every line sent ("> ") and received ("< "), secrets drawn as stars.
    const QByteArrayList& transcript() const { return m_transcript; }
    // Marks a new part of the transcript (a second connection).
    void note(const QByteArray& text);

private:
    void keep(const QByteArray& line);

    SocketChannel& m_channel;
    FtpReply m_reply;
    QByteArrayList m_secrets;
    QByteArrayList m_transcript;
};
