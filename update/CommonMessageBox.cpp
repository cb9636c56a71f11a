/*
 * Each Show supplies one question's text and its pair of callbacks, then activates the object. A
 * click on either button, wired in Awake, runs the matching callback and then deactivates the
 * object.
 */
#include "update/CommonMessageBox.h"

#include "ui/UGUIClickListener.h"

namespace vorn {

void CommonMessageBox::Awake() {
  engine::GameObject* go = gameObject();
  if (!ConfirmBtn) ConfirmBtn = go->FindChild("ConfirmBtn");
  if (!CancelBtn) CancelBtn = go->FindChild("CancelBtn");
  if (!TipText)
    if (engine::GameObject* t = go->FindChild("TipText")) TipText = t->GetComponent<engine::Text>();
  if (ConfirmBtn)
    emberlyn::UGUIClickListener::Get(ConfirmBtn.get())
        ->onClick.Add(
            emberlyn::UGUIClickListener::VoidDelegate::CallbackType::Bind(this, &CommonMessageBox::OnConfirm));
  if (CancelBtn)
    emberlyn::UGUIClickListener::Get(CancelBtn.get())
        ->onClick.Add(emberlyn::UGUIClickListener::VoidDelegate::CallbackType::Bind(this, &CommonMessageBox::OnCancel));
}

void CommonMessageBox::Show(const std::string& tip, emberlyn::Action onConfirm, emberlyn::Action onCancel) {
  if (TipText) TipText->set_text(tip);
  // Both callbacks are replaced on every Show, so an empty one clears its predecessor and that
  // button then merely closes the box.
  _onConfrim = std::move(onConfirm);
  _onCancel = std::move(onCancel);
  gameObject()->SetActive(true);
}

void CommonMessageBox::Hide() { gameObject()->SetActive(false); }

void CommonMessageBox::OnConfirm(engine::GameObject*) {
  // The callback may destroy this component, so the handle is tested before Hide touches the
  // object again.
  engine::Handle<CommonMessageBox> self(this);
  if (_onConfrim) _onConfrim();
  if (self) Hide();
}

void CommonMessageBox::OnCancel(engine::GameObject*) {
  engine::Handle<CommonMessageBox> self(this);
  if (_onCancel) _onCancel();
  if (self) Hide();
}

}  // namespace vorn
