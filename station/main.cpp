#include "DataDirectory.h"
#include "DialogMessageBox.h"
#include "EventLog.h"

#include <QApplication>
#include <QDir>
#include <QLabel>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    DialogMessageBox::install();

    const QString dataDir = DataDirectory::defaultPath();
    QString error;
    if (!DataDirectory::ensure(dataDir, &error))
        EventLog::write(error);
    QDir::setCurrent(dataDir);
    EventLog::write(QStringLiteral("station started in %1").arg(dataDir));

    QLabel window(QStringLiteral("Halvex　ver3.12"));
    window.show();
    return app.exec();
}
