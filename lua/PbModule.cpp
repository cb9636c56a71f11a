/*
 * Converts between Lua tables and protocol buffer bytes using message types that are known only at
 * run time. OpenPb creates one context per Lua state, holding the descriptor pool and message
 * factory, and anchors it in the registry; the module functions fetch it from there through Ctx.
 * Load fills the pool, and Encode and Decode can name only types that are already in it. Encoding
 * walks the table with FillMessage and PutValue, which call each other for nested messages, while
 * decoding mirrors this with PushMessage and PushField. Failures travel as PbError, with the path
 * of the offending field on the encoding side.
 */
#include "lua/PbModule.h"

#include "lua/Sandbox.h"
#include "binder/Function.h"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/descriptor.pb.h>
#include <google/protobuf/dynamic_message.h>
#include <google/protobuf/message.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <set>
#include <stdexcept>
#include <string>

namespace emberlyn::lua {
namespace {

namespace gp = google::protobuf;

constexpr int kLuaTypeCData = 10;                   // LuaJIT's FFI values
// From here on a double no longer holds each integer: 2^53 + 1 rounds to 2^53. PushInt64 uses it
// to decide between a plain number and a 64-bit value.
constexpr double kExactLimit = 9007199254740992.0;  // 2^53

class PbError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The factory points at the pool, so the pool is declared first: it is built before the factory
// and destroyed after it.
struct PbContext {
  gp::DescriptorPool pool;
  gp::DynamicMessageFactory factory{&pool};
  // Stays LUA_NOREF when FFI is not available; PushInt64 then returns large values as decimal
  // strings.
  int int64Maker = LUA_NOREF;  // Lua function (hi, lo, signed) -> int64/uint64 cdata
};

class Collector : public gp::DescriptorPool::ErrorCollector {
 public:
  void AddError(const std::string& filename, const std::string& element, const gp::Message*, ErrorLocation,
                const std::string& message) override {
    // Only the first problem is kept, as one broken definition tends to cause further errors that
    // hide it.
    if (text.empty()) text = filename + ": " + element + ": " + message;
  }
  std::string text;
};

// The state's pb context lives in the registry under this key (one per state, made by OpenPb).
char kPbContextKey;

PbContext* Ctx(lua_State* L) {
  lua_pushlightuserdata(L, &kPbContextKey);
  lua_rawget(L, LUA_REGISTRYINDEX);
  auto* ctx = static_cast<PbContext*>(lua_touserdata(L, -1));
  lua_pop(L, 1);
  // The pointer is looked up on each call, so separate Lua states keep separate sets of types.
  if (!ctx) throw PbError("pb: the module is not open in this state");
  return ctx;
}

const gp::Descriptor* FindType(PbContext* ctx, lua_State* L, const char* fn) {
  size_t n = 0;
  const char* name = lua_tolstring(L, 1, &n);
  if (!name) throw PbError(std::string("pb.") + fn + ": argument 1 expected type name");
  std::string type(name, n);
  // Descriptors write fully qualified names with a leading dot, but the pool looks them up without
  // it: ".game.Hero" becomes "game.Hero".
  if (!type.empty() && type[0] == '.') type.erase(0, 1);
  const gp::Descriptor* d = ctx->pool.FindMessageTypeByName(type);
  if (!d) throw PbError(std::string("pb.") + fn + ": unknown message type '" + type + "'");
  return d;
}

// ---- encoding --------------------------------------------------------------------------------

std::string Where(const std::string& path) { return "pb.encode: " + path + ": "; }

// Integer from a number, a decimal string or an int64/uint64 cdata.
template <class T>
T ToInteger(lua_State* L, int idx, const std::string& path) {
  int t = lua_type(L, idx);
  if (t == LUA_TNUMBER) {
    double v = lua_tonumber(L, idx);
    // Refuses fractions such as 1.5, and NaN too, since NaN differs from itself. Infinities pass
    // this test and are caught by the range checks.
    if (std::floor(v) != v) throw PbError(Where(path) + "expected an integer, got " + std::to_string(v));
    if (std::is_signed_v<T>) {
      // The upper bound is written as minus the minimum because that is a power of two, which a
      // double holds exactly. For int32_t the accepted range is -2147483648 up to, but not
      // including, 2147483648. The maximum of int64_t would round up to 2^63 and blur the limit.
      if (v < static_cast<double>(std::numeric_limits<T>::min()) ||
          v >= -static_cast<double>(std::numeric_limits<T>::min())) {
        throw PbError(Where(path) + "integer out of range");
      }
    } else if (v < 0 || v >= static_cast<double>(std::numeric_limits<T>::max()) + 1.0) {
      throw PbError(Where(path) + "integer out of range");
    }
    return static_cast<T>(v);
  }
  std::string text;
  if (t == LUA_TSTRING) {
    text = lua_tostring(L, idx);
  } else if (t == kLuaTypeCData) {
    // LuaJIT prints 64-bit cdata with a suffix, such as "42LL" or "42ULL". The trailing letters
    // are stripped below so that the text takes the same path as a decimal string.
    lua_getglobal(L, "tostring");
    lua_pushvalue(L, idx);
    lua_call(L, 1, 1);
    const char* s = lua_tostring(L, -1);
    text = s ? s : "";
    lua_pop(L, 1);
    while (!text.empty() && (text.back() == 'L' || text.back() == 'U')) text.pop_back();
  } else {
    throw PbError(Where(path) + "expected an integer, got " + lua_typename(L, t));
  }
  // strtoll and strtoull set errno on overflow but never clear it, so an old value would look like
  // a failure.
  errno = 0;
  char* end = nullptr;
  if (text.empty()) throw PbError(Where(path) + "expected an integer, got an empty text");
  if (std::is_signed_v<T>) {
    long long v = std::strtoll(text.c_str(), &end, 10);
    // A non-zero *end means characters were left over, as in "12x". The comparison with T's limits
    // matters for int32_t, where "3000000000" fits a long long but not the field.
    if (errno || *end || v < std::numeric_limits<T>::min() || v > std::numeric_limits<T>::max()) {
      throw PbError(Where(path) + "bad integer '" + text + "'");
    }
    return static_cast<T>(v);
  }
  // strtoull accepts a minus sign and wraps, so "-1" would turn into 18446744073709551615.
  if (text[0] == '-') throw PbError(Where(path) + "bad integer '" + text + "'");
  unsigned long long v = std::strtoull(text.c_str(), &end, 10);
  if (errno || *end || v > std::numeric_limits<T>::max()) throw PbError(Where(path) + "bad integer '" + text + "'");
  return static_cast<T>(v);
}

// Declared ahead because PutValue and FillMessage call each other.
void FillMessage(lua_State* L, int idx, gp::Message* m, const std::string& path);

int EnumNumber(lua_State* L, int idx, const gp::FieldDescriptor* f, const std::string& path) {
  const gp::EnumDescriptor* e = f->enum_type();
  if (lua_type(L, idx) == LUA_TSTRING) {
    const gp::EnumValueDescriptor* v = e->FindValueByName(lua_tostring(L, idx));
    if (!v) throw PbError(Where(path) + "enum " + e->full_name() + " has no value '" + lua_tostring(L, idx) + "'");
    return v->number();
  }
  int n = ToInteger<int32_t>(L, idx, path);
  // Proto2 enums are closed, so an unlisted number is an error. Proto3 enums are open and let it
  // through, which lets a number that decoding could not name be encoded again.
  if (!e->FindValueByNumber(n) && e->file()->syntax() == gp::FileDescriptor::SYNTAX_PROTO2) {
    throw PbError(Where(path) + "enum " + e->full_name() + " has no value " + std::to_string(n));
  }
  return n;
}

std::string ToBytes(lua_State* L, int idx, const std::string& path) {
  // Numbers are refused rather than turned into text, so a value of the wrong kind shows up at its
  // field.
  if (lua_type(L, idx) != LUA_TSTRING) throw PbError(Where(path) + "expected a string, got " + luaL_typename(L, idx));
  size_t n = 0;
  const char* s = lua_tolstring(L, idx, &n);
  // Built from the length, so zero bytes inside binary data survive.
  return std::string(s, n);
}

bool ToBool(lua_State* L, int idx, const std::string& path) {
  // No Lua truthiness here: 0, nil and "false" raise an error instead of counting as a boolean.
  if (lua_type(L, idx) != LUA_TBOOLEAN) throw PbError(Where(path) + "expected a boolean, got " + luaL_typename(L, idx));
  return lua_toboolean(L, idx) != 0;
}

double ToDouble(lua_State* L, int idx, const std::string& path) {
  // Numeric strings are refused, although ToInteger accepts them; there the text form is needed
  // for values beyond 2^53.
  if (lua_type(L, idx) != LUA_TNUMBER) throw PbError(Where(path) + "expected a number, got " + luaL_typename(L, idx));
  return lua_tonumber(L, idx);
}

// Sets (or, for repeated fields, adds) one value of field f from the Lua value at idx.
void PutValue(lua_State* L, int idx, gp::Message* m, const gp::FieldDescriptor* f, const std::string& path) {
  const gp::Reflection* r = m->GetReflection();
  // Picks between adding and setting in each case below. The key and value of a map entry are
  // singular fields, so they are set.
  const bool rep = f->is_repeated();
  switch (f->cpp_type()) {
    case gp::FieldDescriptor::CPPTYPE_INT32: {
      auto v = ToInteger<int32_t>(L, idx, path);
      rep ? r->AddInt32(m, f, v) : r->SetInt32(m, f, v);
      break;
    }
    case gp::FieldDescriptor::CPPTYPE_INT64: {
      auto v = ToInteger<int64_t>(L, idx, path);
      rep ? r->AddInt64(m, f, v) : r->SetInt64(m, f, v);
      break;
    }
    case gp::FieldDescriptor::CPPTYPE_UINT32: {
      auto v = ToInteger<uint32_t>(L, idx, path);
      rep ? r->AddUInt32(m, f, v) : r->SetUInt32(m, f, v);
      break;
    }
    case gp::FieldDescriptor::CPPTYPE_UINT64: {
      auto v = ToInteger<uint64_t>(L, idx, path);
      rep ? r->AddUInt64(m, f, v) : r->SetUInt64(m, f, v);
      break;
    }
    case gp::FieldDescriptor::CPPTYPE_DOUBLE: {
      double v = ToDouble(L, idx, path);
      rep ? r->AddDouble(m, f, v) : r->SetDouble(m, f, v);
      break;
    }
    case gp::FieldDescriptor::CPPTYPE_FLOAT: {
      // Narrows to single precision, so 0.1 comes back from a decode as the nearest float, not as
      // the same double.
      auto v = static_cast<float>(ToDouble(L, idx, path));
      rep ? r->AddFloat(m, f, v) : r->SetFloat(m, f, v);
      break;
    }
    case gp::FieldDescriptor::CPPTYPE_BOOL: {
      bool v = ToBool(L, idx, path);
      rep ? r->AddBool(m, f, v) : r->SetBool(m, f, v);
      break;
    }
    case gp::FieldDescriptor::CPPTYPE_ENUM: {
      int v = EnumNumber(L, idx, f, path);
      rep ? r->AddEnumValue(m, f, v) : r->SetEnumValue(m, f, v);
      break;
    }
    case gp::FieldDescriptor::CPPTYPE_STRING: {
      // Covers both `string` and `bytes` fields, which share this C++ type.
      std::string v = ToBytes(L, idx, path);
      rep ? r->AddString(m, f, std::move(v)) : r->SetString(m, f, std::move(v));
      break;
    }
    case gp::FieldDescriptor::CPPTYPE_MESSAGE: {
      if (lua_type(L, idx) != LUA_TTABLE) throw PbError(Where(path) + "expected a table, got " + luaL_typename(L, idx));
      // The submessage belongs to m, so nothing here frees it. MutableMessage also marks the field
      // as present, so an empty table encodes as an empty message, not as an absent one.
      gp::Message* sub = rep ? r->AddMessage(m, f, &Ctx(L)->factory) : r->MutableMessage(m, f, &Ctx(L)->factory);
      FillMessage(L, idx, sub, path);
      break;
    }
  }
}

// A table that holds itself (or is nested absurdly deep) would recurse until the C stack is gone.
constexpr int kMaxNesting = 100;
// Counts the FillMessage calls now active on this thread, across nested messages of all types.
thread_local int fillDepth = 0;
struct DepthGuard {
  explicit DepthGuard(const std::string& path) {
    // The throw comes before the increment. A constructor that throws gets no destructor call, so
    // the count stays balanced. Depths 0 to 99 may enter, which makes 100 levels, and the next one
    // fails.
    if (fillDepth >= kMaxNesting) {
      throw PbError(Where(path) + "nested deeper than " + std::to_string(kMaxNesting) + " levels");
    }
    ++fillDepth;
  }
  ~DepthGuard() { --fillDepth; }
};

void FillMessage(lua_State* L, int idx, gp::Message* m, const std::string& path) {
  DepthGuard depth(path);
  // The pushes below would shift a relative index, so it is made absolute: with 5 values on the
  // stack, -1 becomes 5.
  if (idx < 0) idx = lua_gettop(L) + idx + 1;
  const gp::Descriptor* d = m->GetDescriptor();
  const gp::Reflection* r = m->GetReflection();
  // Each level of recursion keeps its own key, value and temporaries on the one Lua stack, so room
  // is requested per level.
  if (!lua_checkstack(L, 8)) throw PbError(Where(path) + "Lua stack overflow");
  lua_pushnil(L);
  while (lua_next(L, idx)) {
    // The absolute slot of the value; its key is at val - 1. Nested pushes do not move either.
    int val = lua_gettop(L);
    // Checked before lua_tostring, which would change a numeric key in place and make lua_next
    // lose its position.
    if (lua_type(L, -2) != LUA_TSTRING) {
      throw PbError(Where(path) + "field names must be strings, got " + luaL_typename(L, -2));
    }
    std::string key = lua_tostring(L, -2);
    const gp::FieldDescriptor* f = d->FindFieldByName(key);
    // Unknown names are errors, so a misspelt field cannot vanish silently from the encoded bytes.
    if (!f) throw PbError(Where(path) + d->full_name() + " has no field '" + key + "'");
    std::string sub = path + "." + key;
    // Tested before is_repeated, because a map field is also a repeated field of key/value entry
    // messages.
    if (f->is_map()) {
      if (lua_type(L, val) != LUA_TTABLE) throw PbError(Where(sub) + "expected a table for a map");
      const gp::FieldDescriptor* kf = f->message_type()->map_key();
      const gp::FieldDescriptor* vf = f->message_type()->map_value();
      lua_pushnil(L);
      while (lua_next(L, val)) {
        gp::Message* entry = r->AddMessage(m, f, &Ctx(L)->factory);
        // Copy the key so that conversions cannot disturb the traversal.
        lua_pushvalue(L, -2);
        // Lets a table such as {[7] = "x"} fill a map with string keys: the key is sent as "7".
        // Only the copy is converted, and the original key stays as it was for lua_next.
        if (kf->cpp_type() == gp::FieldDescriptor::CPPTYPE_STRING && lua_type(L, -1) == LUA_TNUMBER) {
          lua_pushstring(L, lua_tostring(L, -1));
          lua_replace(L, -2);
        }
        PutValue(L, lua_gettop(L), entry, kf, sub + "[key]");
        lua_pop(L, 1);
        // With the key copy popped, the value is on top. The pop after this leaves just the
        // original key, which the next lua_next call needs.
        PutValue(L, lua_gettop(L), entry, vf, sub + "[value]");
        lua_pop(L, 1);
      }
    } else if (f->is_repeated()) {
      if (lua_type(L, val) != LUA_TTABLE) throw PbError(Where(sub) + "expected an array table");
      // Only items 1 to n are sent; other keys in the table are ignored. A nil within that length
      // is not skipped but raises an error naming the item, for example "Team.members[2]".
      int n = static_cast<int>(lua_objlen(L, val));
      for (int i = 1; i <= n; ++i) {
        lua_rawgeti(L, val, i);
        std::string item = sub + "[" + std::to_string(i) + "]";
        if (f->cpp_type() == gp::FieldDescriptor::CPPTYPE_MESSAGE) {
          if (!lua_istable(L, -1)) throw PbError(Where(item) + "expected a table, got " + luaL_typename(L, -1));
          FillMessage(L, lua_gettop(L), r->AddMessage(m, f, &Ctx(L)->factory), item);
        } else {
          PutValue(L, lua_gettop(L), m, f, item);
        }
        lua_pop(L, 1);
      }
    } else {
      PutValue(L, val, m, f, sub);
    }
    // Drops the value and whatever the branches left above it, leaving the key on top for
    // lua_next.
    lua_settop(L, val - 1);
  }
}

// ---- decoding --------------------------------------------------------------------------------

void PushInt64(lua_State* L, uint64_t bits, bool isSigned) {
  // The raw bits are read according to the field's signedness: all ones is -1 for int64 but about
  // 1.8e19 for uint64.
  double asNumber = isSigned ? static_cast<double>(static_cast<int64_t>(bits)) : static_cast<double>(bits);
  // The comparison is strict because 2^53 + 1 also converts to exactly 2^53 and would otherwise be
  // pushed as the wrong number.
  if (std::fabs(asNumber) < kExactLimit) {
    lua_pushnumber(L, asNumber);
    return;
  }
  PbContext* ctx = Ctx(L);
  if (ctx->int64Maker != LUA_NOREF) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, ctx->int64Maker);
    // A Lua number cannot carry all 64 bits, but each 32-bit half fits exactly. For
    // 9007199254740993 the halves are 2097152 and 1, and the Lua function joins them as 2097152 *
    // 2^32 + 1.
    lua_pushnumber(L, static_cast<double>(bits >> 32));
    lua_pushnumber(L, static_cast<double>(bits & 0xffffffffu));
    lua_pushboolean(L, isSigned);
    lua_call(L, 3, 1);
    return;
  }
  // ToInteger accepts this decimal text, so the value can still be encoded again without loss.
  std::string text = isSigned ? std::to_string(static_cast<int64_t>(bits)) : std::to_string(bits);
  lua_pushstring(L, text.c_str());
}

void PushMessage(lua_State* L, const gp::Message& m);

// Pushes exactly one Lua value, which the callers' fixed stack offsets rely on. An index of 0 or
// more selects an element of a repeated field; -1 reads a singular field.
void PushField(lua_State* L, const gp::Message& m, const gp::FieldDescriptor* f, int index) {
  const gp::Reflection* r = m.GetReflection();
  const bool rep = index >= 0;
  switch (f->cpp_type()) {
    case gp::FieldDescriptor::CPPTYPE_INT32:
      lua_pushnumber(L, rep ? r->GetRepeatedInt32(m, f, index) : r->GetInt32(m, f));
      break;
    case gp::FieldDescriptor::CPPTYPE_UINT32:
      lua_pushnumber(L, rep ? r->GetRepeatedUInt32(m, f, index) : r->GetUInt32(m, f));
      break;
    case gp::FieldDescriptor::CPPTYPE_INT64:
      PushInt64(L, static_cast<uint64_t>(rep ? r->GetRepeatedInt64(m, f, index) : r->GetInt64(m, f)), true);
      break;
    case gp::FieldDescriptor::CPPTYPE_UINT64:
      PushInt64(L, rep ? r->GetRepeatedUInt64(m, f, index) : r->GetUInt64(m, f), false);
      break;
    case gp::FieldDescriptor::CPPTYPE_DOUBLE:
      lua_pushnumber(L, rep ? r->GetRepeatedDouble(m, f, index) : r->GetDouble(m, f));
      break;
    case gp::FieldDescriptor::CPPTYPE_FLOAT:
      lua_pushnumber(L, rep ? r->GetRepeatedFloat(m, f, index) : r->GetFloat(m, f));
      break;
    case gp::FieldDescriptor::CPPTYPE_BOOL:
      lua_pushboolean(L, rep ? r->GetRepeatedBool(m, f, index) : r->GetBool(m, f));
      break;
    case gp::FieldDescriptor::CPPTYPE_ENUM: {
      int n = rep ? r->GetRepeatedEnumValue(m, f, index) : r->GetEnumValue(m, f);
      // Reads the enum as a number first, since an open enum may hold one that has no name. Such a
      // value is passed on as the number.
      const gp::EnumValueDescriptor* v = f->enum_type()->FindValueByNumber(n);
      if (v) {
        lua_pushlstring(L, v->name().data(), v->name().size());
      } else {
        lua_pushnumber(L, n);
      }
      break;
    }
    case gp::FieldDescriptor::CPPTYPE_STRING: {
      // The reference returned below may point into this buffer, so it has to live until
      // lua_pushlstring has copied the bytes.
      std::string scratch;
      const std::string& s =
          rep ? r->GetRepeatedStringReference(m, f, index, &scratch) : r->GetStringReference(m, f, &scratch);
      lua_pushlstring(L, s.data(), s.size());
      break;
    }
    case gp::FieldDescriptor::CPPTYPE_MESSAGE:
      PushMessage(L, rep ? r->GetRepeatedMessage(m, f, index) : r->GetMessage(m, f));
      break;
  }
}

void PushMessage(lua_State* L, const gp::Message& m) {
  // The counterpart of the check in FillMessage: nested messages recurse through PushField and
  // keep their half-built tables on the stack.
  if (!lua_checkstack(L, 8)) throw PbError("pb.decode: Lua stack overflow");
  const gp::Descriptor* d = m.GetDescriptor();
  const gp::Reflection* r = m.GetReflection();
  lua_createtable(L, 0, d->field_count());
  for (int i = 0; i < d->field_count(); ++i) {
    const gp::FieldDescriptor* f = d->field(i);
    // As in encoding, maps come before the repeated case, which would otherwise turn them into
    // arrays of entries.
    if (f->is_map()) {
      lua_newtable(L);
      int n = r->FieldSize(m, f);
      for (int j = 0; j < n; ++j) {
        const gp::Message& entry = r->GetRepeatedMessage(m, f, j);
        PushField(L, entry, entry.GetDescriptor()->map_key(), -1);
        PushField(L, entry, entry.GetDescriptor()->map_value(), -1);
        // The map table is below the key and the value, hence -3. If the bytes repeat a key, the
        // later entry replaces the earlier one.
        lua_rawset(L, -3);
      }
    } else if (f->is_repeated()) {
      int n = r->FieldSize(m, f);
      lua_createtable(L, n, 0);
      for (int j = 0; j < n; ++j) {
        PushField(L, m, f, j);
        // Protobuf counts elements from 0, Lua arrays from 1.
        lua_rawseti(L, -2, j + 1);
      }
    } else if ((f->cpp_type() == gp::FieldDescriptor::CPPTYPE_MESSAGE || f->real_containing_oneof()) &&
               !r->HasField(m, f)) {
      // Absent messages and unset oneof members leave no key in the table, so a script can test
      // them against nil. Nothing has been pushed at this point, so lua_setfield below must be
      // skipped as well. A proto3 `optional` scalar is not in a real oneof and still gets its
      // default.
      continue;
    } else {
      PushField(L, m, f, -1);
    }
    lua_setfield(L, -2, f->name().c_str());
  }
}

// ---- module functions ------------------------------------------------------------------------

// The module's functions throw PbError; the binder's trampoline (PushRawFunction) turns any
// exception into a Lua error with its text, as for every other bound function.
int Load(lua_State* L) {
  int loaded = 0;
  PbContext* ctx = Ctx(L);
  size_t n = 0;
  const char* bytes = lua_tolstring(L, 1, &n);
  if (!bytes) throw PbError("pb.load: argument 1 expected descriptor set bytes");
  gp::FileDescriptorSet set;
  if (!set.ParseFromArray(bytes, static_cast<int>(n))) throw PbError("pb.load: bad descriptor set bytes");
  // Build in dependency order whatever order the set lists the files in.
  std::vector<const gp::FileDescriptorProto*> pending;
  for (const auto& f : set.file()) {
    // Files are matched by name alone. Loading the same set twice therefore succeeds with a count
    // of 0, and a changed file under a known name keeps its first definition.
    if (!ctx->pool.FindFileByName(f.name())) pending.push_back(&f);
  }
  // Each pass builds the files whose imports are all in the pool. If the set lists a before b and
  // a imports b, the first pass skips a and builds b, and the second builds a.
  while (!pending.empty()) {
    bool progress = false;
    for (auto it = pending.begin(); it != pending.end();) {
      bool ready = true;
      for (const auto& dep : (*it)->dependency()) {
        if (!ctx->pool.FindFileByName(dep)) ready = false;
      }
      if (!ready) {
        ++it;
        continue;
      }
      Collector errors;
      // Files built before a failure stay in the pool, and a later load skips them by name.
      if (!ctx->pool.BuildFileCollectingErrors(**it, &errors)) {
        throw PbError("pb.load: " + (errors.text.empty() ? (*it)->name() : errors.text));
      }
      ++loaded;
      progress = true;
      it = pending.erase(it);
    }
    // A pass that builds nothing leaves the pool unchanged, so another pass could not do better. A
    // file that is still pending has at least one import outside the pool, so the loop below finds
    // it and throws, which ends the outer loop.
    if (!progress) {
      const auto* f = pending.front();
      for (const auto& dep : f->dependency()) {
        if (!ctx->pool.FindFileByName(dep)) {
          throw PbError("pb.load: " + f->name() + " needs " + dep + ", which the set does not hold");
        }
      }
    }
  }
  lua_pushboolean(L, 1);
  lua_pushnumber(L, loaded);
  return 2;
}

int Encode(lua_State* L) {
  PbContext* ctx = Ctx(L);
  const gp::Descriptor* d = FindType(ctx, L, "encode");
  if (lua_type(L, 2) != LUA_TTABLE) throw PbError("pb.encode: argument 2 expected a table");
  // The factory owns the prototype, while the message from New() belongs to the caller. The
  // unique_ptr frees it when a conversion throws.
  std::unique_ptr<gp::Message> m(ctx->factory.GetPrototype(d)->New());
  FillMessage(L, 2, m.get(), d->full_name());
  // Concerns proto2 `required` fields; checking first gives an error that lists the missing ones.
  if (!m->IsInitialized()) {
    throw PbError("pb.encode: " + d->full_name() + ": required fields missing: " + m->InitializationErrorString());
  }
  std::string out;
  if (!m->SerializeToString(&out)) throw PbError("pb.encode: " + d->full_name() + ": cannot serialize");
  lua_pushlstring(L, out.data(), out.size());
  return 1;
}

int Decode(lua_State* L) {
  PbContext* ctx = Ctx(L);
  const gp::Descriptor* d = FindType(ctx, L, "decode");
  size_t n = 0;
  const char* bytes = lua_tolstring(L, 2, &n);
  if (!bytes) throw PbError("pb.decode: argument 2 expected bytes");
  std::unique_ptr<gp::Message> m(ctx->factory.GetPrototype(d)->New());
  // Parsing also fails when a proto2 `required` field is missing. Fields the type does not know do
  // not fail it and do not appear in the resulting table.
  if (!m->ParseFromArray(bytes, static_cast<int>(n))) {
    throw PbError("pb.decode: bytes do not parse as " + d->full_name());
  }
  PushMessage(L, *m);
  return 1;
}

int Gc(lua_State* L) {
  auto* ctx = static_cast<PbContext*>(lua_touserdata(L, 1));
  // Lua owns the memory block and frees it itself, so only the destructor is run here.
  if (ctx) ctx->~PbContext();
  // A second call (a finaliser called by hand) finds nothing left to destroy.
  lua_pushnil(L);
  lua_setmetatable(L, 1);
  return 0;
}

// ffi comes from the registry where the sandbox keeps it for our own code (scripts have none).
const char kInt64Maker[] = R"(
local ffi = ...
if type(ffi) ~= "table" then
  local ok
  ok, ffi = pcall(require, "ffi")
  if not ok then return nil end
end
return function(hi, lo, signed)
  local u = ffi.new("uint64_t", hi) * 4294967296ULL + lo
  if signed then return ffi.cast("int64_t", u) end
  return u
end
)";

}  // namespace

int OpenPb(lua_State* L) {
  void* mem = lua_newuserdata(L, sizeof(PbContext));
  // Constructed in place inside the userdata, before the metatable with __gc is attached, so the
  // finaliser cannot meet an unconstructed block.
  auto* ctx = new (mem) PbContext();
  lua_createtable(L, 0, 1);
  lua_pushcfunction(L, &Gc);
  lua_setfield(L, -2, "__gc");
  lua_setmetatable(L, -2);
  int ctxIdx = lua_gettop(L);
  // The comma expression pushes the registry's ffi value as the chunk's argument between loading
  // and calling it. When that is not a table, the chunk tries `require "ffi"` and returns nil if
  // this fails too. Every failing path leaves one value, an error text or a non-function, which
  // the else branch pops.
  if (luaL_loadbuffer(L, kInt64Maker, sizeof(kInt64Maker) - 1, "=pb") == 0 &&
      (lua_getfield(L, LUA_REGISTRYINDEX, kInternalFfiKey), lua_pcall(L, 1, 1, 0) == 0) && lua_isfunction(L, -1)) {
    ctx->int64Maker = luaL_ref(L, LUA_REGISTRYINDEX);
  } else {
    lua_pop(L, 1);
  }
  lua_pushlightuserdata(L, &kPbContextKey);
  lua_pushvalue(L, ctxIdx);
  // The registry entry keeps the userdata from being collected for as long as it is there. The
  // stack copy may go only after this.
  lua_rawset(L, LUA_REGISTRYINDEX);
  lua_remove(L, ctxIdx);
  lua_createtable(L, 0, 3);
  const std::pair<const char*, lua_CFunction> fns[] = {{"load", &Load}, {"encode", &Encode}, {"decode", &Decode}};
  for (const auto& [name, fn] : fns) {
    // Wrapped rather than pushed as plain C functions, because a PbError must not escape into the
    // interpreter as a C++ exception.
    PushRawFunction(L, fn, "pb", name);
    lua_setfield(L, -2, name);
  }
  // require "pb" finds the same table.
  lua_getglobal(L, "package");
  if (lua_istable(L, -1)) {
    lua_getfield(L, -1, "loaded");
    if (lua_istable(L, -1)) {
      // The stack holds the module, package and package.loaded, so -3 is the module table. The two
      // type checks let the module open without the package library as well.
      lua_pushvalue(L, -3);
      lua_setfield(L, -2, "pb");
    }
    lua_pop(L, 1);
  }
  lua_pop(L, 1);
  return 1;
}

}  // namespace emberlyn::lua
