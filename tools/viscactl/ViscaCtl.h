#pragma once

#include "camera/CameraOperator.h"
#include "camera/CameraState.h"

#include <QString>
#include <QStringList>
#include <optional>

class CamLink;
class QTextStream;

// The commands of viscactl: each one is a transaction (or, for a move that
// keeps the other axis, an inquiry and a transaction) carried out by a
// CameraOperator on a CamLink, with the positions looked up in the model's
// tables.
class ViscaCtl
{
public:
    enum ExitCode
    {
        Acknowledged = 0,
        CameraFailed = 1,
        UsageError = 2
    };

    struct Options
    {
        int port = 1;
        int address = 1;
        QString model; // an exact model text of Mod_EVI
        int speed = 1; // speed list entry, 1..14
        QStringList command;
    };

    ViscaCtl(CamLink& link, QTextStream& out, QTextStream& err);

    // The exact model text for "D30", "EVI-G20", "Sony EVI-D30" ... in any case.
    static std::optional<QString> modelFromName(const QString& name);
    static QString usage();

    int run(const Options& options);

private:
    int usageError(const QString& message);
    // The exit code of a command the operator carried out.
    int outcome(bool acknowledged);
    int moveTo(const QString& axis, const QStringList& arguments);
    int zoomTo(const QStringList& arguments);
    int inquire();
    int failed(const QString& what);
    std::optional<int> stepArgument(const QStringList& arguments, int lowest, int highest);

    CamLink& m_link;
    QTextStream& m_out;
    QTextStream& m_err;
    Options m_options;
    CameraState m_camera;
    CameraOperator m_operator;
};
