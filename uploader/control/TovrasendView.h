#pragma once

#include <QString>
#include <QStringList>

// What the uploader's core shows of its state: the panel draws it; without a
// panel (a command-line program) the calls go nowhere. Colours arrive as the
// control's colour texts ("#rrggbb"), which the panel turns into colours.
class TovrasendView
{
public:
    // The drawn text lines, in the order of their frames.
    struct Lines
    {
        QString count;
        QString remaining;
        QString status;
        QString progress;
        QString target;
    };
    // How the panel and its lines are drawn.
    struct Look
    {
        QString background;
        bool backgroundKnown = true; // with no known colour nothing is filled
        QString text;
        bool framed = true;       // a frame round the panel
        bool linesHidden = false; // no text lines at all
    };

    virtual ~TovrasendView() = default;

    virtual void showLines(const Lines&, const Look&) {}
    virtual void showEntries(const QStringList&) {}
    virtual void selectEntry(int) {}
    virtual void setStartEnabled(bool) {}
    virtual void setClearEnabled(bool) {}
    virtual void setListEnabled(bool) {}
    // While an upload runs the Clear button is the Cancel button and drops are refused.
    virtual void showBusy(bool) {}
    virtual void applyHide(long) {}
    virtual void resizeBar(long, long) {}
    virtual void showBarColor(const QString&) {}
    virtual void showBarBackground(const QString&) {}
    virtual void resetBar() {}
    virtual void startBar(int) {}
    virtual void setBarValue(int) {}
};
