/*
 * Returns each VISCA command or inquiry as fixed hex text. The two positioning commands are built
 * from a fixed prefix, then the caller's hex arguments in the order given, then the FF terminator.
 * The arguments are not checked here. Callers must pass two-digit speeds and positions already
 * spread by Mod_EVI::Nibble_Spread; otherwise the text is joined just the same and comes out a
 * different length.
 */
#include "camera/ViscaCommands.h"

namespace ViscaCommands {

namespace {

const QString Terminator = QStringLiteral("FF");

} // namespace

QString home()
{
    return QStringLiteral("010604FF");
}

QString panTiltReset()
{
    return QStringLiteral("010605FF");
}

QString power(bool on)
{
    return on ? QStringLiteral("01040002FF") : QStringLiteral("01040003FF");
}

QString autoExposure(bool automatic)
{
    return automatic ? QStringLiteral("01043900FF") : QStringLiteral("0104390DFF");
}

QString brightness(Brightness step)
{
    return step == Brightness::Up ? QStringLiteral("01040D02FF") : QStringLiteral("01040D03FF");
}

QString panTiltAbsolute(const QString& panSpeed, const QString& tiltSpeed,
                        const QString& panPosition, const QString& tiltPosition)
{
    return QStringLiteral("010602") + panSpeed + tiltSpeed + panPosition + tiltPosition +
           Terminator;
}

QString zoomDirect(const QString& position)
{
    return QStringLiteral("010447") + position + Terminator;
}

QString inquiry(Inquiry kind)
{
    switch (kind) {
    case Inquiry::PanTiltPosition:
        return QStringLiteral("090612FF");
    case Inquiry::ZoomPosition:
        return QStringLiteral("090447FF");
    case Inquiry::AutoExposureMode:
        return QStringLiteral("090439FF");
    case Inquiry::Power:
        return QStringLiteral("090400FF");
    }
    // Reached only for a value outside the enumeration; the empty text gives every path a return
    // value.
    return {};
}

} // namespace ViscaCommands
