// emberlyn api: prints the script API reference (Markdown) made from the bindings.
#include <cstdio>
#include <string>

#include "bindings/Bindings.h"
#include "engine/core/Log.h"
#include "lua/ApiReference.h"
#include "tools/commands.h"

namespace emberlyn::tools {

std::string ApiReferenceText() {
  RegisterAllBindings();
  bool console = engine::Debug::consoleOutput();
  engine::Debug::SetConsoleOutput(false);  // the reference goes to stdout alone
  std::string text = lua::ScriptApiReference();
  engine::Debug::SetConsoleOutput(console);
  return text;
}

int CmdApi(int argc, char** argv) {
  if (argc > 1) {
    std::fprintf(stderr, "usage: emberlyn api\n");
    return 2;
  }
  (void)argv;
  std::string text = ApiReferenceText();
  std::fwrite(text.data(), 1, text.size(), stdout);
  return 0;
}

}  // namespace emberlyn::tools
