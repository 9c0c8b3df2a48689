/*
 * Gathers one FTP reply from lines fed in order: begin resets it, then addLine takes each received
 * line until it returns false, after which code, text and firstLine describe the reply.
 */
#include "uploader/engines/FtpReply.h"

namespace {

int lineCode(const QByteArray& line)
{
    // Lines shorter than three bytes or with a non-digit among the first three give 0, which
    // addLine counts as no valid code.
    if (line.size() < 3)
        return 0;
    int code = 0;
    for (int i = 0; i < 3; ++i) {
        const char c = line[i];
        if (c < '0' || c > '9')
            return 0;
        code = code * 10 + (c - '0');
    }
    return code;
}

} // namespace

void FtpReply::begin()
{
    m_code = 0;
    m_lines = 0;
    m_text.clear();
}

bool FtpReply::addLine(const QByteArray& line, bool aborted)
{
    ++m_lines;
    // A line that would pass TextCapacity is left out whole, while a later shorter line that still
    // fits is kept.
    if (m_text.size() + line.size() + 2 <= TextCapacity) {
        m_text += line;
        m_text += "\r\n";
    }
    const int code = lineCode(line);
    const bool valid = code >= 100 && code <= 599;
    const bool continued = !valid || (line.size() > 3 && line[3] == '-');
    // Checked only after the line is counted and stored, so an aborted reply keeps the text read
    // so far.
    if (aborted) {
        m_code = AbortCode;
        return false;
    }
    const bool first = m_code == 0;
    if (first && valid)
        m_code = code;
    if (continued)
        return true;
    // A later line with another code belongs to the text of a multi-line reply.
    return !first && code != m_code;
}

QByteArray FtpReply::firstLine() const
{
    const int cr = m_text.indexOf('\r');
    return cr < 0 ? m_text : m_text.left(cr);
}
