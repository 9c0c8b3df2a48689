/*
 * Entry point: hands argc and argv to runToolMain for SettingsTool.
 */
#include "base/ToolMain.h"
#include "tools/halvex-settings/SettingsTool.h"

int main(int argc, char** argv)
{
    return runToolMain<SettingsTool>(argc, argv);
}
