#include "uploader/support/SystemProxy.h"

#include <QtGlobal>
#include <gtest/gtest.h>

namespace {

// Sets or removes both proxy variables for one test and restores them.
class ProxyEnvironment
{
public:
    ProxyEnvironment(const char* lower, const char* upper)
        : m_lower(qgetenv("http_proxy")), m_upper(qgetenv("HTTP_PROXY")),
          m_hadLower(qEnvironmentVariableIsSet("http_proxy")),
          m_hadUpper(qEnvironmentVariableIsSet("HTTP_PROXY"))
    {
        set("http_proxy", lower);
        set("HTTP_PROXY", upper);
    }
    ~ProxyEnvironment()
    {
        set("http_proxy", m_hadLower ? m_lower.constData() : nullptr);
        set("HTTP_PROXY", m_hadUpper ? m_upper.constData() : nullptr);
    }

private:
    static void set(const char* name, const char* value)
    {
        if (value)
            qputenv(name, value);
        else
            qunsetenv(name);
    }
    QByteArray m_lower;
    QByteArray m_upper;
    bool m_hadLower;
    bool m_hadUpper;
};

} // namespace

TEST(SystemProxy, TakesHttpProxyReducedToHostAndPort)
{
    struct Case
    {
        const char* name;
        const char* lower;
        const char* upper;
        QString proxyBefore;
        QString proxyFtpBefore;
        QString proxy;
        QString proxyFtp;
    };
    const Case cases[] = {
        {"URL form", "http://proxy.example:8080/", nullptr, "", "", "proxy.example:8080", ""},
        {"bare host:port", "proxy:3128", nullptr, "", "", "proxy:3128", ""},
        {"credentials are dropped", "http://u:secret@10.0.0.1:8080", nullptr, "", "",
         "10.0.0.1:8080", ""},
        {"upper-case variable", nullptr, "http://up:80", "", "", "up:80", ""},
        {"lower-case wins", "low:1", "up:2", "", "", "low:1", ""},
        {"no variable", nullptr, nullptr, "", "", "", ""},
        {"a set Proxy is kept", "http://sys:80", nullptr, "mine:81", "", "mine:81", ""},
        {"# empties and ignores the system", "http://sys:80", nullptr, "#", "#", "", ""},
        {"#host is emptied too", "http://sys:80", nullptr, "#old:80", "ftp:21", "", "ftp:21"},
        {"ProxyFtp is never taken from the system", "http://sys:80", nullptr, "", "", "sys:80", ""},
    };
    for (const Case& c : cases) {
        ProxyEnvironment environment(c.lower, c.upper);
        QString proxy = c.proxyBefore;
        QString proxyFtp = c.proxyFtpBefore;
        SystemProxy::ReadSystemProxy(proxy, proxyFtp);
        EXPECT_EQ(proxy, c.proxy) << c.name;
        EXPECT_EQ(proxyFtp, c.proxyFtp) << c.name;
    }
}
