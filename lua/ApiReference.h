#pragma once
// The script API reference in Markdown, made from the binder's declarations of a fresh host
// state (every registered folder's bindings and the host's own tables). `emberlyn api` prints it;
// docs/script-api.md is the committed copy, kept in sync by a test.
#include <string>

namespace emberlyn::lua {

std::string ScriptApiReference();

}  // namespace emberlyn::lua
