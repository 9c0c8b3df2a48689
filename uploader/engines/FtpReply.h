#pragma once

#include <QByteArray>

// Collects the lines of one FTP reply (RFC 959 section 4.2): a reply goes on
// while a line's code is not 100-599 or its fourth character is "-", and a
// multi-line reply ends at the first later line that carries the reply's
// code followed by a space. Kept free of sockets so the rules can be tested
// line by line.
class FtpReply
{
public:
    // The reply text keeps at most this many bytes, each line with its CRLF.
    static constexpr int TextCapacity = 1024;
    // Code a reply takes when the transfer was aborted while it was read.
    static constexpr int AbortCode = 421;

    // Starts a new reply: empties the code and the text.
    void begin();

    // Takes one line (without its line end). Returns true when the reply
    // needs another line. aborted ends the reply with code 421.
    bool addLine(const QByteArray& line, bool aborted);

    int code() const { return m_code; }
    // Class 1-5 of the reply, 0 when no valid code was read.
    int replyClass() const { return m_code / 100; }
    const QByteArray& text() const { return m_text; }
    // The first line of the text, up to its CR.
    QByteArray firstLine() const;
    int lineCount() const { return m_lines; }

private:
    int m_code = 0;
    int m_lines = 0;
    QByteArray m_text;
};
