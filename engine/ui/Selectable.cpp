/*
 * Turns pointer and submit events into selection and clicks, and keeps a slider's value within its
 * limits. Slider changes pass through Set, which clamps, stores and then notifies.
 */
#include "engine/ui/Selectable.h"

#include <algorithm>
#include <cmath>

#include "engine/ui/EventSystem.h"

namespace engine {

void Selectable::Select() {
  if (EventSystem* es = EventSystem::current()) es->SetSelectedGameObject(gameObject());
}

void Selectable::OnPointerDown(PointerEventData& e) {
  if (e.button != InputButton::Left || !IsInteractable()) return;
  Select();
}

void Button::OnPointerClick(PointerEventData& e) {
  if (e.button != InputButton::Left || !IsInteractable()) return;
  onClick.Invoke();
}

void Button::OnSubmit(BaseEventData& e) {
  if (!IsInteractable()) return;
  onClick.Invoke();
}

float Slider::Clamp(float v) const {
  // std::clamp needs ordered bounds, so limits given in reverse are sorted first.
  v = std::clamp(v, std::min(min_, max_), std::max(min_, max_));
  if (whole_) v = std::round(v);
  return v;
}

void Slider::Set(float v, bool notify) {
  v = Clamp(v);
  // Setting the same value again raises no event.
  if (v == value_) return;
  value_ = v;
  if (notify) onValueChanged.Invoke(value_);
}

void Slider::set_minValue(float v) {
  min_ = v;
  // Moving a limit can push the value along, and listeners hear of it.
  Set(value_, true);
}
void Slider::set_maxValue(float v) {
  max_ = v;
  Set(value_, true);
}
void Slider::set_wholeNumbers(bool on) {
  whole_ = on;
  Set(value_, true);
}

float Slider::normalizedValue() const {
  // Equal limits leave no range to divide by.
  if (max_ == min_) return 0;
  return std::clamp((value_ - min_) / (max_ - min_), 0.0f, 1.0f);
}

void Slider::set_normalizedValue(float v) { set_value(min_ + (max_ - min_) * std::clamp(v, 0.0f, 1.0f)); }

}  // namespace engine
