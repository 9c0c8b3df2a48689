#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

// The station's internet transfer control: fetches one resource over http or
// https and hands back its body byte for byte, while the Qt event loop keeps
// running.
//
// OpenURL runs the event loop of the calling thread while it waits, so timers
// and other handlers run inside it. It is not re-entrant: isBusy() is true for
// the whole call, and a call made meanwhile (from one of those handlers)
// returns an empty body at once and fetches nothing. The object must not be
// deleted from such a handler.
class Inet : public QObject
{
    Q_OBJECT

public:
    // Bound of one call, from its start to the last byte, unless setTimeout
    // says otherwise.
    static constexpr int kDefaultTimeoutMs = 5000;
    // Bound of the connection set-up within that (name lookup, TCP, TLS);
    // never more than the call's own time-out.
    static constexpr int kConnectTimeoutMs = 3000;
    // The command files are a few hundred bytes. A body past this is not one
    // of them (a web server's error page, a wrong URL pointing at a picture or
    // a file without end) and would only fill the station's memory.
    static constexpr qint64 kMaxBodyBytes = 1024 * 1024;
    // Redirects followed per call, http and https only.
    static constexpr long kMaxRedirects = 3;

    explicit Inet(QObject* parent = nullptr);
    ~Inet() override;

    // The body of the resource at url (http or https), as received: no text
    // decoding. Empty on any failure, with lastError() saying why; a 2xx
    // reply without a body is empty too, with lastError() empty.
    QByteArray OpenURL(const QString& url);

    // Total time-out of each later call, in milliseconds (at least 1).
    void setTimeout(int ms);
    int timeout() const { return m_timeoutMs; }

    bool isBusy() const { return m_busy; }
    // Why the last call failed, in short English ("HTTP 404", "time-out after
    // 5000 ms", curl's own text); empty after a call that succeeded.
    QString lastError() const { return m_lastError; }

private:
    // One transfer; error is left empty when it succeeded.
    QByteArray fetch(const QString& url, QString& error);

    int m_timeoutMs = kDefaultTimeoutMs;
    bool m_busy = false;
    QString m_lastError;
};
