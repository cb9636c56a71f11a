#pragma once
// Confirm/cancel message box of the boot screen. ConfirmBtn, CancelBtn and TipText come from the
// layout; when the layout leaves them unset, the children of those names are taken.
#include <string>

#include "app/Multicast.h"
#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/ui/Graphic.h"

namespace vorn {

class CommonMessageBox : public engine::Component {
 public:
  engine::Handle<engine::GameObject> ConfirmBtn;
  engine::Handle<engine::GameObject> CancelBtn;
  engine::Handle<engine::Text> TipText;

  void Show(const std::string& tip, emberlyn::Action onConfirm, emberlyn::Action onCancel);
  void Hide();
  void OnConfirm(engine::GameObject* go);
  void OnCancel(engine::GameObject* go);
  bool shown() const { return gameObject() && gameObject()->activeSelf(); }

  void Awake() override;

 private:
  emberlyn::Action _onConfrim;
  emberlyn::Action _onCancel;
};

}  // namespace vorn
