/*
 * Checks that RasError::fromNmcli turns each client outcome into the expected remote-access code,
 * and that RasError::text has a message for every non-zero code in the table but none for 0 or an
 * unknown code such as 12345.
 */
#include "station/dialup/RasError.h"

#include "station/dialup/NmcliProcess.h"

#include <gtest/gtest.h>

namespace {

using Result = NmcliProcess::Result;

// Builds a Result; exitCode defaults to -1 and err to empty for outcomes where the process never
// finished.
Result outcome(Result::Status status, int exitCode = -1, const char* err = "")
{
    Result r;
    r.status = status;
    r.exitCode = exitCode;
    r.err = err;
    return r;
}

} // namespace

TEST(RasErrorTest, MapsClientOutcomesToRemoteAccessCodes)
{
    const struct
    {
        const char* name;
        Result result;
        quint32 code;
    } rows[] = {
        {"success", outcome(Result::Finished, 0), 0},
        {"client not installed", outcome(Result::NotFound), 633},
        {"client killed at the bound", outcome(Result::TimedOut), 638},
        {"client crashed", outcome(Result::Crashed), 635},
        {"daemon unreachable",
         outcome(Result::Finished, 1, "Error: Could not create NMClient object"), 711},
        {"daemon not running", outcome(Result::Finished, 8), 711},
        {"no such connection", outcome(Result::Finished, 10, "Error: unknown connection 'x'."),
         623},
        {"invalid invocation", outcome(Result::Finished, 2), 87},
        {"nmcli wait expired", outcome(Result::Finished, 3), 638},
        {"secrets missing",
         outcome(Result::Finished, 4,
                 "Error: Connection activation failed: Secrets were required, but not provided"),
         691},
        {"no device",
         outcome(Result::Finished, 4,
                 "Error: Connection activation failed: No suitable device found for this "
                 "connection"),
         633},
        {"activation failed otherwise",
         outcome(Result::Finished, 4, "Error: Connection activation failed: (1) Unknown"), 651},
        {"unspecified failure", outcome(Result::Finished, 1, "Error: something"), 635},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(RasError::fromNmcli(row.result), row.code);
        // Success has no message, so only failure codes are checked for text.
        if (row.code != 0) {
            EXPECT_FALSE(RasError::text(row.code).isEmpty());
        }
    }
    EXPECT_TRUE(RasError::text(0).isEmpty());
    EXPECT_TRUE(RasError::text(12345).isEmpty());
}
