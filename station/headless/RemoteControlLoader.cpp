/*
 * Loads the remote control module with dlopen, trying the running program's own directory first
 * and the configured module directory second. It then resolves the entry point and calls it to
 * create the service, which the caller owns.
 */
#include "station/headless/RemoteControlLoader.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <dlfcn.h>

// The module stays loaded to the end of the program: the libraries it
// brought in (libcurl's global state among them) keep exit handlers.
std::unique_ptr<RemoteControlModule> RemoteControlLoader::open(const QString& dataDirectory,
                                                               StationState& state,
                                                               std::function<void()> stopped,
                                                               QString* error)
{
    // /proc/self/exe links to the running binary, so its target's directory is the program's own,
    // whatever the working directory.
    const QString besideProgram =
        QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget()).absolutePath();
    void* handle = nullptr;
    for (const QString& directory : {besideProgram, QStringLiteral(HALVEX_STATION_MODULE_DIR)}) {
        const QByteArray path = QFile::encodeName(directory + QLatin1Char('/') +
                                                  QLatin1String(RemoteControlModule::FileName));
        // RTLD_NOW resolves every symbol at load, so a missing library fails here and not later;
        // RTLD_LOCAL keeps the module's symbols out of the global namespace.
        handle = ::dlopen(path.constData(), RTLD_NOW | RTLD_LOCAL);
        if (handle)
            break;
        *error = QString::fromLocal8Bit(::dlerror());
    }
    // error must point to a string; it holds the dlerror text of the last directory tried,
    // overwriting an earlier directory's failure.
    if (!handle)
        return nullptr;
    const auto openRemote = reinterpret_cast<RemoteControlModule::Open>(
        ::dlsym(handle, RemoteControlModule::EntryPoint));
    // A module without the entry point is closed again, since nothing in it is used.
    if (!openRemote) {
        *error = QString::fromLocal8Bit(::dlerror());
        ::dlclose(handle);
        return nullptr;
    }
    return std::unique_ptr<RemoteControlModule>(
        openRemote(dataDirectory, state, std::move(stopped)));
}
