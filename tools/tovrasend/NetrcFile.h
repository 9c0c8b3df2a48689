#pragma once

#include <QString>
#include <optional>

// The login for a host from a .netrc file, in the format curl and ftp read:
// "machine NAME login USER password PW" entries, a "default" entry for any
// other host, "account" ignored and "macdef" bodies skipped up to their
// blank line. Keeps passwords out of the command line, where every user of
// the machine can read them.
class NetrcFile
{
public:
    struct Login
    {
        QString user;
        QString password;
    };

    // The first entry for host (or the default one), whose login is user
    // when user is not empty. Nothing when none matches; *error then says
    // why when the file cannot be read.
    static std::optional<Login> find(const QString& path, const QString& host, const QString& user,
                                     QString* error);
    // $HOME/.netrc, as --netrc reads it.
    static QString defaultPath();
};
