#pragma once

#include <QByteArray>
#include <optional>

// Where an FTP upload goes: the part of an "ftp://" URL after the scheme,
// [user[:password]@]host[:port[:timeout]][/directory], with the login taken
// from Auth (or anonymous) when the URL names no user. Texts stay in the
// wire's Shift-JIS bytes.
struct FtpTarget
{
    QByteArray user;
    QByteArray password;
    QByteArray host;
    int port = 21;
    int timeoutSeconds = 120;
    QByteArray directory;

    // url is the whole URL (its first six characters, the scheme, are
    // dropped). Returns nothing when the host is empty or the port or
    // time-out field is not a number in range, and when a CR or LF sits in
    // any field that would become part of a command.
    static std::optional<FtpTarget> parse(const QByteArray& url, const QByteArray& auth,
                                          int defaultTimeoutSeconds = 120);

    // Trims blanks around a login text; the station writes "id :pwd".
    static QByteArray trimmedLogin(const QByteArray& text);
    // A CR, LF or NUL would end or cut the command line it is put into.
    static bool breaksCommandLine(const QByteArray& text);
};
