#include "lua/ApiReference.h"

#include <algorithm>
#include <vector>

#include "lua/LuaState.h"
#include "binder/Api.h"

namespace emberlyn::lua {

namespace {

// "(name: type, ...)"; a name only where the declaration gave one.
std::string Args(const ApiMember& m) {
  if (m.scripted) return "(" + m.signature + ")";
  if (m.rawArgs) return "(...)";
  std::string s = "(";
  for (size_t i = 0; i < m.args.size(); ++i) {
    if (i) s += ", ";
    if (i < m.params.size() && !m.params[i].empty()) s += m.params[i] + ": ";
    s += m.args[i]();
  }
  return s + ")";
}

std::string Result(const ApiMember& m) {
  std::string r = m.result ? m.result() : std::string();
  return r.empty() ? std::string() : ": " + r;
}

// One line per member, in the form a script writes it.
std::string Line(const ApiClass& c, const ApiMember& m) {
  const std::string& cls = c.name;
  const std::string prefix = cls.empty() ? std::string() : cls + ".";
  switch (m.kind) {
    case ApiMember::Kind::Constructor:
      return "`" + prefix + m.name + Args(m) + Result(m) + "` (also `" + cls + Args(m) + "`)";
    case ApiMember::Kind::StaticFunction:
      return "`" + prefix + m.name + Args(m) + Result(m) + "`";
    case ApiMember::Kind::Function:
      return "`obj:" + m.name + Args(m) + Result(m) + "`";
    case ApiMember::Kind::StaticProperty:
      return "`" + prefix + m.name + Result(m) + "`" + (m.writable ? " (read and write)" : " (read only)");
    case ApiMember::Kind::Property:
      return "`obj." + m.name + Result(m) + "`" + (m.writable ? " (read and write)" : " (read only)");
    case ApiMember::Kind::Constant:
      return "`" + prefix + m.name + Result(m) + "` (constant)";
    case ApiMember::Kind::Callback:
      return "`obj." + m.name + Result(m) + "` (callback: set a function, or nil to clear)";
    case ApiMember::Kind::EnumValue:
      return "`" + prefix + m.name + " = " + (m.result ? m.result() : std::string()) + "`";
  }
  return {};
}

const char* Heading(ApiMember::Kind k) {
  switch (k) {
    case ApiMember::Kind::Constructor:
      return "Constructors";
    case ApiMember::Kind::StaticFunction:
      return "Static functions";
    case ApiMember::Kind::Function:
      return "Methods";
    case ApiMember::Kind::StaticProperty:
      return "Static properties";
    case ApiMember::Kind::Property:
      return "Properties and fields";
    case ApiMember::Kind::Constant:
      return "Constants";
    case ApiMember::Kind::Callback:
      return "Callbacks";
    case ApiMember::Kind::EnumValue:
      return "Values";
  }
  return "";
}

}  // namespace

std::string ScriptApiReference() {
  ApiCatalog& catalog = ApiCatalog::Instance();
  catalog.Clear();
  catalog.SetRecording(true);
  {
    LuaState state;
    state.BindAll();
    state.RegisterRoutines(nullptr);  // only recorded: no routine runs here
  }
  catalog.SetRecording(false);
  std::string out;
  out += "# Script API reference\n\n";
  out += "What the framework offers to Lua scripts, generated from the bindings themselves by\n";
  out += "`emberlyn api` (do not edit: a test keeps this copy in sync; regenerate with\n";
  out += "`build/tools/emberlyn api > docs/script-api.md`). Types: `integer`, `number`, `boolean`,\n";
  out += "`string`, `function(...)`, `{T}` (array table), `{[K]=V}` (table), `T?` (may be nil), `A|B`\n";
  out += "(either), `any`, `integer 0..64` (a capped count, size or index); other names are classes\n";
  out += "listed here. A number outside its range (NaN, an infinity, past the integer type or the cap,\n";
  out += "not a value of the enumeration) is refused with an error naming the class, member and\n";
  out += "argument. Static members are called with `.`, methods with `:`. Calls of the form `(...)` check\n";
  out += "their arguments themselves.\n";
  out += "What scripts can reach of the Lua standard library is in the README (Script sandbox).\n";
  for (const auto& [name, c] : catalog.classes()) {
    if (c.members.empty() && c.doc.empty()) continue;
    out += "\n## " + (name.empty() ? std::string("Global functions") : name) + "\n\n";
    if (c.isEnum) {
      out += "Enumeration.\n\n";
    } else if (c.module) {
      if (!name.empty()) out += "Table of functions.\n\n";
    } else if (c.info && c.info->base) {
      out += "Class; inherits `" + c.info->base->name + "`.\n\n";
    } else {
      out += "Class.\n\n";
    }
    if (!c.doc.empty()) out += c.doc + "\n\n";
    // Members by kind, then by name (the catalog keys sort that way within one digit of kind).
    std::vector<const ApiMember*> members;
    for (const auto& [key, m] : c.members) members.push_back(&m);
    std::stable_sort(members.begin(), members.end(), [](const ApiMember* a, const ApiMember* b) {
      if (a->kind != b->kind) return a->kind < b->kind;
      return a->name < b->name;
    });
    bool first = true;
    ApiMember::Kind current{};
    for (const ApiMember* m : members) {
      if (first || m->kind != current) {
        if (!first) out += "\n";
        out += std::string("**") + Heading(m->kind) + "**\n\n";
        current = m->kind;
        first = false;
      }
      out += "- " + Line(c, *m) + (m->doc.empty() ? std::string() : " — " + m->doc) + "\n";
    }
  }
  catalog.Clear();
  return out;
}

}  // namespace emberlyn::lua
