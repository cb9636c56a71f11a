#pragma once
// The HUD test scene's buttons as a player or a test presses them, without the HUD headers.
#include "engine/math/Types.h"

namespace engine {
class GameObject;
}

namespace emberlyn {

struct HudTestButtons {
  static constexpr const char* kAddText = "添加角色";
  static constexpr const char* kDelText = "删除角色";
  static constexpr const char* kShowHurtText = "显示伤害";
  static constexpr const char* kStopHurtText = "停止显示";
  static constexpr const char* kListText = "测试List";
  // 100 x 20 pixels at y 10, GUI coordinates (top-left origin).
  static constexpr float kButtonX[4] = {10, 120, 230, 340};
  static constexpr float kButtonY = 10, kButtonW = 100, kButtonH = 20;
  // The centre of button b (0 .. 3) in screen points (bottom-left origin) on a screen that high.
  static engine::Vector2 Centre(int b, int screenHeight) {
    return {kButtonX[b] + kButtonW / 2, static_cast<float>(screenHeight) - (kButtonY + kButtonH / 2)};
  }
};

// A new scene object carrying the test scene's manager (PlayerMng).
engine::GameObject* AddHudTestScene(const char* objectName);

}  // namespace emberlyn
