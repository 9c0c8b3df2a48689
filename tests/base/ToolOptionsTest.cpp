/*
 * Checks ToolOptions::parse against a table of argument lists with "/default" as the fallback
 * directory. Options are read until the first plain word, and that word and everything after it
 * become the command. A later --data-dir replaces an earlier one. -h sets help and stops option
 * parsing. A missing directory or an unknown option sets an error text.
 */
#include "base/ToolOptions.h"

#include <gtest/gtest.h>

namespace {

TEST(ToolOptionsTest, OptionsBeforeTheCommandInOrder)
{
    const struct
    {
        const char* name;
        QStringList arguments;
        bool help;
        QString dataDirectory;
        QStringList command;
        QString error;
    } cases[] = {
        {"a command alone", {"list"}, false, "/default", {"list"}, ""},
        {"the data directory", {"--data-dir", "/d", "prune"}, false, "/d", {"prune"}, ""},
        {"the last data directory counts",
         {"--data-dir", "/a", "--data-dir", "/b", "list"},
         false,
         "/b",
         {"list"},
         ""},
        {"options after the command are the command's",
         {"show", "--reveal", "set.txt"},
         false,
         "/default",
         {"show", "--reveal", "set.txt"},
         ""},
        {"help wins over what follows", {"-h", "--bogus"}, true, "/default", {"--bogus"}, ""},
        {"no directory after --data-dir",
         {"--data-dir"},
         false,
         "/default",
         {},
         "--data-dir needs a directory"},
        {"an unknown option",
         {"--verbose", "list"},
         false,
         "/default",
         {"list"},
         "unknown option --verbose"},
        {"nothing", {}, false, "/default", {}, ""},
    };
    for (const auto& c : cases) {
        const ToolOptions options = ToolOptions::parse(c.arguments, "/default");
        EXPECT_EQ(options.help, c.help) << c.name;
        EXPECT_EQ(options.error, c.error) << c.name;
        // Directory and command are compared only when parsing succeeded without help, so those
        // columns go unchecked in the other rows; the -h row lists {"--bogus"}, but nothing
        // compares it.
        if (c.error.isEmpty() && !c.help) {
            EXPECT_EQ(options.dataDirectory, c.dataDirectory) << c.name;
            EXPECT_EQ(options.command, c.command) << c.name;
        }
    }
}

} // namespace
