#pragma once

#include <QObject>
#include <QString>
#include <memory>

class QNetworkAccessManager;
class QNetworkReply;

// Asks a web server how old a file it serves is: a HEAD request, the reply's
// Date less its Last-Modified, so that the station's clock and the server's
// need not agree. One request at a time, bounded; the answer comes as a
// signal and the live cycle never waits for it.
class PictureAgeCheck : public QObject
{
    Q_OBJECT

public:
    static constexpr int TimeoutMs = 5000;

    explicit PictureAgeCheck(QObject* parent = nullptr);
    ~PictureAgeCheck() override;

    // Nothing while an earlier request is on its way.
    void check(const QString& url);
    bool isBusy() const { return m_reply != nullptr; }

signals:
    // The file's age in seconds by the server's clock.
    void aged(const QString& url, qint64 seconds);
    // No age: unreachable, an error status, or no Date or Last-Modified.
    void failed(const QString& url, const QString& reason);

private:
    void finished();

    std::unique_ptr<QNetworkAccessManager> m_network;
    QNetworkReply* m_reply = nullptr;
};
