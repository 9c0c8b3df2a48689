/*
 * Loads the panel's shared object and hands back a loader that owns the module it opened. The
 * library is tried first in the directory of the running executable, then in
 * TOVRASEND_PANEL_MODULE_DIR. Its exported entry point is found by name and called with the
 * program's argc and argv. The library handle is closed only when the entry point is missing; on
 * success it is never closed.
 */
#include "tools/tovrasend/TovrasendPanelLoader.h"

#include <QByteArray>
#include <QFileInfo>
#include <dlfcn.h>

std::unique_ptr<TovrasendPanelLoader> TovrasendPanelLoader::open(int& argc, char** argv,
                                                                 QString* error)
{
    // The target of /proc/self/exe is the real path of the running executable, so a symlink to the
    // program still finds the library beside the binary itself.
    const QString besideProgram =
        QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget()).absolutePath();
    void* handle = nullptr;
    for (const QString& directory : {besideProgram, QStringLiteral(TOVRASEND_PANEL_MODULE_DIR)}) {
        const QByteArray path = QFile::encodeName(directory + QLatin1Char('/') +
                                                  QLatin1String(TovrasendPanelModule::FileName));
        // RTLD_NOW resolves every symbol at load time, so an incomplete library fails here rather
        // than part-way through an upload; RTLD_LOCAL keeps its symbols out of later lookups.
        handle = ::dlopen(path.constData(), RTLD_NOW | RTLD_LOCAL);
        if (handle)
            break;
        *error = QString::fromLocal8Bit(::dlerror());
    }
    if (!handle)
        return nullptr;
    const auto openPanel = reinterpret_cast<TovrasendPanelModule::Open>(
        ::dlsym(handle, TovrasendPanelModule::EntryPoint));
    if (!openPanel) {
        *error = QString::fromLocal8Bit(::dlerror());
        ::dlclose(handle);
        return nullptr;
    }
    std::unique_ptr<TovrasendPanelLoader> loader(new TovrasendPanelLoader);
    loader->m_module.reset(openPanel(argc, argv));
    return loader;
}

// The module stays loaded to the end of the program: the Qt libraries it
// brought in keep global state that their exit handlers still use.
TovrasendPanelLoader::~TovrasendPanelLoader() = default;
