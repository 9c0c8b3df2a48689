#pragma once

#include <functional>

// QGuiApplication looks up the runtime directory as it starts, only to see
// whether it runs in a sandbox; without XDG_RUNTIME_DIR (a service, an ssh
// session) that look-up warns about a directory a tool never uses. A tool
// that needs a QApplication for a widget it may not even show starts it
// here: that one warning is dropped while start() runs, every other message
// passes as before.
class RuntimeDirectoryWarning
{
public:
    static void dropWhile(const std::function<void()>& start);
};
