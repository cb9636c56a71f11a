#pragma once
// The "pb" module: protocol buffers for the scripts, over libprotobuf's dynamic messages.
//   pb.load(descriptor_set_bytes)  registers the message types of a serialized FileDescriptorSet
//                                  (protoc --descriptor_set_out --include_imports); true, count
//   pb.encode(type_name, table)    -> bytes
//   pb.decode(type_name, bytes)    -> table
// Decoded tables hold every scalar field (its default when unset), repeated fields as arrays,
// maps as tables, nested messages only when present. Enums decode to their names and encode
// from names or numbers. 64-bit integers beyond 2^53 decode to LuaJIT int64/uint64 cdata and
// encode from numbers, cdata or decimal strings. Unknown types, unknown fields, values of the
// wrong kind and bytes that do not parse raise errors that say which.
#include <lua.hpp>

namespace emberlyn::lua {

// Opener: leaves the module table on the stack.
int OpenPb(lua_State* L);

}  // namespace emberlyn::lua
