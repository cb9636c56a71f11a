/*
 * Attaches a click component to an object on request and passes its clicks to onClick with that
 * object.
 */
#include "ui/UGUIClickListener.h"

namespace emberlyn {

UGUIClickListener* UGUIClickListener::Get(engine::GameObject* go) {
  return go ? go->GetOrAddComponent<UGUIClickListener>() : nullptr;
}

void UGUIClickListener::OnPointerClick(engine::PointerEventData&) {
  if (!onClick.empty()) onClick.Invoke(gameObject());
}

void UGUIClickListener::OnDestroy() { onClick.Clear(); }

}  // namespace emberlyn
