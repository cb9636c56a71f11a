// emberlyn api: prints the script API reference (Markdown) made from the bindings.
#include <cstdio>
#include <string>

#include "bindings/Bindings.h"
#include "engine/core/Log.h"
#include "lua/ApiReference.h"
#include "tools/commands.h"

namespace emberlyn::tools {

// Registers the bindings before asking for the text, since the reference is made from them.
std::string ApiReferenceText() {
  RegisterAllBindings();
  // The previous setting is kept and put back below, so a caller that had console output off does
  // not find it turned on.
  bool console = engine::Debug::consoleOutput();
  engine::Debug::SetConsoleOutput(false);  // the reference goes to stdout alone
  std::string text = lua::ScriptApiReference();
  engine::Debug::SetConsoleOutput(console);
  return text;
}

int CmdApi(int argc, char** argv) {
  const char* usage =
      "usage: emberlyn api\n"
      "  prints the script API reference (Markdown) made from the bindings; docs/script-api.md is\n"
      "  its committed copy: emberlyn api > docs/script-api.md\n";
  // argv[0] is the command name, so argc == 2 means exactly one argument; `api --help x` has argc
  // 3 and falls through to the usage error with exit code 2.
  if (argc == 2 && (std::string(argv[1]) == "-h" || std::string(argv[1]) == "--help")) {
    std::fputs(usage, stdout);
    return 0;
  }
  if (argc > 1) {
    std::fputs(usage, stderr);
    return 2;
  }
  std::string text = ApiReferenceText();
  std::fwrite(text.data(), 1, text.size(), stdout);
  return 0;
}

}  // namespace emberlyn::tools
