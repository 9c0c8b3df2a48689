#pragma once

#include <QString>

// What the control learns from a page host (a browser that placed the
// control on a web page). The default is no host at all: no page address,
// no page colours, no cookie, and no window title to show progress in.
class TovrasendHost
{
public:
    virtual ~TovrasendHost() = default;

    // The address of the page that holds the control, empty without a page.
    virtual QString pageUrl() const { return {}; }
    // Page colours as colour texts ("#rrggbb"), empty when unknown.
    virtual QString backgroundColor() const { return {}; }
    virtual QString textColor() const { return {}; }
    virtual QString cookie() const { return {}; }
    virtual QString windowTitle() const { return {}; }
    virtual void setWindowTitle(const QString&) {}
};
