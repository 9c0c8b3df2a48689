#pragma once

#include "station/settings/StationConfig.h"
#include "station/settings/UploadSettings.h"
#include "uploader/engines/FtpProbe.h"

#include <QList>
#include <QString>
#include <QStringList>

// "接続テスト": tries the station's upload server with its own settings, as
// an upload would, step by step, and says in one sentence what to fix for
// the first step that failed: in Japanese for the settings window, in
// English for a shell. run() waits at most FtpProbe::BudgetMs and keeps the
// host's events flowing meanwhile.
class UploadConnectionTest
{
public:
    enum class Language
    {
        English,
        Japanese
    };

    struct Result
    {
        QList<FtpProbe::Step> steps;
        bool passed = false;
        FtpProbe::Fault fault = FtpProbe::Fault::None;
        // The failed step's name in each language; empty when passed.
        QString failedStepEnglish;
        QString failedStepJapanese;
        // What to do, one sentence; when passed, that the server works.
        QString english;
        QString japanese;
    };

    UploadConnectionTest(const UploadSettings& settings, const StationConfig& config);

    Result run() const;

    // The probe's settings as they come from the station's.
    FtpProbe::Options options() const;
    // The steps of a probe with the verdict and the sentence of its first
    // failure.
    static Result judge(const FtpProbe::Result& probe);
    // One line a step: name, milliseconds, the server's reply or the error,
    // separated by tabs.
    static QStringList stepLines(const Result& result, Language language);
    static QString stepName(const FtpProbe::Step& step, Language language);
    // The sentence for a fault; detail (a server's reply) fills the
    // sentences that quote it.
    static QString advice(FtpProbe::Fault fault, const QString& detail, Language language);

private:
    UploadSettings m_settings;
    StationConfig m_config;
};
