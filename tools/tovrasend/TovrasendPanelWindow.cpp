/*
 * Builds the panel module: a QApplication, then the Tovrasend control as a titled window, and the
 * C entry point that the loader looks up. m_application is declared before m_control, so the
 * application exists before the widget and is destroyed after it.
 */
#include "tools/tovrasend/TovrasendPanelWindow.h"

#include "base/RuntimeDirectoryWarning.h"
#include "uploader/control/Tovrasend.h"

namespace {

// QApplication must exist before any widget, and it takes its platform from
// the environment when it starts.
std::unique_ptr<QApplication> startApplication(int& argc, char** argv)
{
    // The offscreen platform is chosen only when none of the three variables is set, so a platform
    // the user named is kept.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    std::unique_ptr<QApplication> application;
    RuntimeDirectoryWarning::dropWhile(
        [&] { application = std::make_unique<QApplication>(argc, argv); });
    return application;
}

} // namespace

TovrasendPanelWindow::TovrasendPanelWindow(int& argc, char** argv)
    : m_application(startApplication(argc, argv)), m_control(std::make_unique<Tovrasend>())
{
    m_control->setWindowTitle(QStringLiteral("tovrasend"));
}

TovrasendPanelWindow::~TovrasendPanelWindow() = default;

TovrasendCore& TovrasendPanelWindow::core()
{
    return m_control->core();
}

void TovrasendPanelWindow::show()
{
    m_control->show();
}

// extern "C" keeps the symbol unmangled, so dlsym finds it under TovrasendPanelModule::EntryPoint;
// the caller takes ownership of the returned window.
extern "C" Q_DECL_EXPORT TovrasendPanelModule* tovrasendOpenPanel(int& argc, char** argv)
{
    return new TovrasendPanelWindow(argc, argv);
}
