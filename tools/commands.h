#pragma once
// Subcommands of the emberlyn executable. Each returns the process exit code.
#include <string>

namespace emberlyn::tools {
int CmdRun(int argc, char** argv);           // emberlyn run ...
int CmdPack(int argc, char** argv);          // emberlyn pack SRC OUT [--version N]
int CmdInspect(int argc, char** argv);       // emberlyn inspect FILE
int CmdServeContent(int argc, char** argv);  // emberlyn serve content DIR ...
int CmdServeGame(int argc, char** argv);     // emberlyn serve game ...
int CmdApi(int argc, char** argv);           // emberlyn api

// The script API reference as `emberlyn api` prints it.
std::string ApiReferenceText();
}  // namespace emberlyn::tools
