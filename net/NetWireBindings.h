#pragma once
// Script bindings of the wire format: the request writer, the reply reader, the head formatter
// interface and the digest/cipher/gzip helpers (net/NetWire_lua.cpp).
namespace emberlyn {
namespace lua {
class Binder;
}
void RegisterNetWireBindings(lua::Binder& b);
}  // namespace emberlyn
