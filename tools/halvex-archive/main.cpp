/*
 * Entry point: hands argc and argv to runToolMain for ArchiveTool.
 */
#include "base/ToolMain.h"
#include "tools/halvex-archive/ArchiveTool.h"

int main(int argc, char** argv)
{
    return runToolMain<ArchiveTool>(argc, argv);
}
