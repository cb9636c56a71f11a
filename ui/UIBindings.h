#pragma once
// Script bindings of the input listeners (ui/*_lua.cpp): PointerEventData, UGUIClickListener,
// UGUIEventListener, UGUILongTapListener. A callback field set from a script replaces what the field
// held (nil clears it); reading it gives a function that calls the field.
namespace emberlyn {
namespace lua {
class Binder;
}
void RegisterUGUIClickListenerBindings(lua::Binder& b);
void RegisterUGUIEventListenerBindings(lua::Binder& b);
void RegisterUGUILongTapListenerBindings(lua::Binder& b);
void RegisterCanvasAdapterBindings(lua::Binder& b);
// All of the above.
void RegisterUIBindings(lua::Binder& b);
}  // namespace emberlyn
