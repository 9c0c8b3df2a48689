#pragma once

#include "uploader/engines/UploadEngine.h"

#include <QList>
#include <QPair>
#include <QString>
#include <functional>
#include <memory>

class SocketChannel;
class UploadSession;

// Which engine runs an upload, by the scheme of its URL ("ftp", "http";
// compared without regard to case). Each control keeps one, filled with the
// engines this library has; another engine plugs in by adding its scheme.
class UploadEngineRegistry
{
public:
    // Makes the engine of one upload; session and channel outlive it.
    using Factory = std::function<std::unique_ptr<UploadEngine>(UploadSession& session,
                                                                SocketChannel& channel)>;

    // The engines built into the library.
    static UploadEngineRegistry builtIn();

    // Adds the engine of scheme, or replaces the one it had.
    void add(const QString& scheme, Factory factory);
    bool has(const QString& scheme) const;
    // Nothing when no engine takes scheme.
    std::unique_ptr<UploadEngine> create(const QString& scheme, UploadSession& session,
                                         SocketChannel& channel) const;

private:
    const Factory* find(const QString& scheme) const;

    QList<QPair<QString, Factory>> m_factories;
};
