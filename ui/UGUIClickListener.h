#pragma once
// Click-only listener for canvas elements; scripts and the boot screen's message box hang their
// click callbacks on it.
#include "app/Multicast.h"
#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/ui/EventData.h"

namespace emberlyn {

class UGUIClickListener : public engine::Component, public engine::IPointerClickHandler {
 public:
  using VoidDelegate = Multicast<engine::GameObject*>;
  VoidDelegate onClick;

  // The listener on go, added when go has none. Null for a null object.
  static UGUIClickListener* Get(engine::GameObject* go);

  void OnPointerClick(engine::PointerEventData& eventData) override;
  void OnDestroy() override;
};

}  // namespace emberlyn
