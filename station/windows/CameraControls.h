#pragma once

#include "base/ui/OnOffSwitch.h"
#include "base/ui/RangeBar.h"
#include "camera/CameraDisplay.h"
#include "camera/Mod_EVI.h"
#include "station/windows/CamLinkView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QScrollBar>
#include <QSignalBlocker>

class CamLink;
class QGroupBox;
class QWidget;

// The controls both camera windows have: the model, address and speed lists,
// the pan, tilt and zoom bars with their step labels, AE, brightness, power
// and the link's display fields. The manual panel operates them; the remote
// service's window only shows them. Both windows lay them out their own way
// and draw their display with showCamera().
struct CameraControls
{
    enum class Use
    {
        Operated,
        Shown,
    };

    QLabel* Label1 = nullptr;
    QComboBox* Combo1 = nullptr;
    QLabel* Label11 = nullptr;
    QComboBox* Combo4 = nullptr;
    QLabel* Label6 = nullptr;
    QComboBox* Combo3 = nullptr;
    QLabel* Label2 = nullptr;
    QScrollBar* HScroll2 = nullptr;
    QLabel* Label9 = nullptr;
    QScrollBar* VScroll1 = nullptr;
    QLabel* Label10 = nullptr;
    QLabel* Label3 = nullptr;
    QScrollBar* HScroll1 = nullptr;
    QLabel* Label16 = nullptr;
    QLabel* Label22 = nullptr;
    QCheckBox* Check1 = nullptr;
    QLabel* Label18 = nullptr;
    RangeBar* BrightBar = nullptr;
    QLabel* Label12 = nullptr;
    OnOffSwitch* OnOffSw = nullptr;
    CamLinkView* linkView = nullptr;

    // Makes the controls as children of the window, with their captions,
    // lists and ranges; shown ones take no mouse or keyboard input.
    void buildCameraControls(QWidget* window, CamLink& link, Use use);
    // The model, address and speed lists with their labels in one box.
    QGroupBox* buildCameraBox(QWidget* window);

    // Draws a camera display (the manual panel's or the remote service's)
    // without raising the controls' own signals.
    // A control that already shows its value is left alone, so that a bar
    // held by the mouse keeps its thumb.
    void showCamera(const CameraDisplay& shown);

private:
    static void showEntry(QComboBox* list, int entry);
    static void showBar(QScrollBar* bar, const Mod_EVI::CamRange& range, int value);
};
