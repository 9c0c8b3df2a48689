/*
 * Maps URL schemes to factories that build an upload engine from a session and a control channel.
 * The factories sit in a list kept in insertion order and searched linearly without regard to
 * case. builtIn() fills one with the FTP and HTTP engines. add() and find() use the same
 * comparison, so adding "FTP" replaces "ftp" rather than sitting beside it.
 */
#include "uploader/engines/UploadEngineRegistry.h"

#include "uploader/engines/FtpEngine.h"
#include "uploader/engines/HttpEngine.h"

UploadEngineRegistry UploadEngineRegistry::builtIn()
{
    UploadEngineRegistry registry;
    registry.add(QStringLiteral("ftp"), [](UploadSession& session, SocketChannel& channel) {
        return std::make_unique<FtpEngine>(session, channel);
    });
    registry.add(QStringLiteral("http"), [](UploadSession& session, SocketChannel& channel) {
        return std::make_unique<HttpEngine>(session, channel);
    });
    return registry;
}

void UploadEngineRegistry::add(const QString& scheme, Factory factory)
{
    // A case-insensitive match replaces the factory in place; the first spelling and its position
    // are kept.
    for (auto& [name, existing] : m_factories) {
        if (name.compare(scheme, Qt::CaseInsensitive) == 0) {
            existing = std::move(factory);
            return;
        }
    }
    m_factories.append({scheme, std::move(factory)});
}

bool UploadEngineRegistry::has(const QString& scheme) const
{
    return find(scheme) != nullptr;
}

std::unique_ptr<UploadEngine> UploadEngineRegistry::create(const QString& scheme,
                                                           UploadSession& session,
                                                           SocketChannel& channel) const
{
    const Factory* factory = find(scheme);
    // An unknown scheme yields a null pointer.
    return factory ? (*factory)(session, channel) : nullptr;
}

const UploadEngineRegistry::Factory* UploadEngineRegistry::find(const QString& scheme) const
{
    for (const auto& [name, factory] : m_factories) {
        if (name.compare(scheme, Qt::CaseInsensitive) == 0)
            return &factory;
    }
    return nullptr;
}
