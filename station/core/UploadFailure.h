#pragma once

#include <QString>

// Whether a failed transfer may pass if it is tried again a little later: a
// connection refused or timed out, a name that did not resolve, a TLS
// handshake or a reset, or an FTP reply of the 4xx class ("421 Too many
// users", "450 busy"). A 5xx refusal (login incorrect, disk full, no
// permission), a bad address or a cancel is the same on the next try.
class UploadFailure
{
public:
    // result: the uploader's Result (-1 URL, -2 cancel, -3 connect, -4
    // send, -5 server); reason: its outcome line, with the server's reply.
    static bool mayPass(int result, const QString& reason);
    // The FTP reply code in the outcome line, or 0 when none is there.
    static int replyCode(const QString& reason);
};
