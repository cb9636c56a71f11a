/*
 * Gives canvas elements a shared selection state and an interactable switch, on which Button adds
 * click and submit events and Slider a bounded number. Selection takes a round trip: Select asks
 * the event system, and the flag changes only when OnSelect or OnDeselect is called.
 */
#pragma once
// Interactive canvas elements: the Selectable base, Button and Slider.
#include <functional>

#include "engine/core/Component.h"
#include "engine/ui/EventData.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/UIEvent.h"

namespace engine {

class Selectable : public Component, public IPointerDownHandler, public ISelectHandler, public IDeselectHandler {
 public:
  // Switching this off blocks presses and clicks but does not clear an existing selection.
  bool interactable = true;
  // Interactable, enabled and on an active object.
  bool IsInteractable() const { return interactable && isActiveAndEnabled(); }
  bool isSelected() const { return selected_; }
  // Makes this element the event system's selected object.
  void Select();

  void OnPointerDown(PointerEventData& e) override;
  void OnSelect(BaseEventData& e) override { selected_ = true; }
  void OnDeselect(BaseEventData& e) override { selected_ = false; }

 private:
  bool selected_ = false;
};

class Button : public Selectable, public IPointerClickHandler, public ISubmitHandler {
 public:
  EMBERLYN_CLONEABLE(Button)
  UIEvent<> onClick;

  void OnPointerClick(PointerEventData& e) override;
  void OnSubmit(BaseEventData& e) override;
};

class Slider : public Selectable {
 public:
  EMBERLYN_CLONEABLE(Slider)
  enum class Direction { LeftToRight = 0, RightToLeft = 1, BottomToTop = 2, TopToBottom = 3 };
  Direction direction = Direction::LeftToRight;
  UIEvent<float> onValueChanged;

  float minValue() const { return min_; }
  float maxValue() const { return max_; }
  bool wholeNumbers() const { return whole_; }
  // Changing a limit or the whole-number rule fits the current value again and may raise
  // onValueChanged.
  void set_minValue(float v);
  void set_maxValue(float v);
  void set_wholeNumbers(bool on);

  float value() const { return value_; }
  void set_value(float v) { Set(v, true); }
  void SetValueWithoutNotify(float v) { Set(v, false); }
  float normalizedValue() const;
  // Limits v to [0, 1], then maps it onto the range: 0.25 between 0 and 8 sets 2.
  void set_normalizedValue(float v);

 private:
  void Set(float v, bool notify);
  float Clamp(float v) const;
  // min_ may be greater than max_; clamping sorts the two.
  float min_ = 0, max_ = 1, value_ = 0;
  bool whole_ = false;
};

}  // namespace engine
