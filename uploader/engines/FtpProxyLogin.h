#pragma once

#include <QByteArray>
#include <QList>

// The login dialogue through an FTP-level proxy. ProxyFtp holds the proxy
// host, then optionally a blank and a login part of one of these forms:
//   (nothing)   USER user@target, PASS password
//   C           C target; USER user, PASS password
//   U/W         USER U, PASS W; USER user@target, PASS password
//   U/W C       USER U, PASS W; C target; USER user, PASS password
class FtpProxyLogin
{
public:
    // One command of the dialogue. A USER answered with class 3 is followed
    // by the PASS that comes with it.
    struct Step
    {
        QByteArray command; // "USER", or the site command C
        QByteArray argument;
        QByteArray password;     // PASS after a USER answered with class 3
        bool finalLogin = false; // must end in class 2; others accept 2 or 3
    };

    static FtpProxyLogin parse(const QByteArray& proxyFtp);

    const QByteArray& host() const { return m_host; }
    QList<Step> steps(const QByteArray& user, const QByteArray& password,
                      const QByteArray& targetHost) const;

private:
    QByteArray m_host;
    QByteArray m_proxyUser;
    QByteArray m_proxyPassword;
    QByteArray m_command;
    bool m_proxyLogin = false;
};
