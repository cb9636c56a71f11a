#pragma once
// Small device helpers over the Android layer: clipboard copy, device id, Android version text and
// the emulator check. A layer error is logged with its text and gives an empty or false result.
#include <optional>
#include <string>

#include "engine/phone/Java.h"

namespace emberlyn {

class ClipBoardUtils {
 public:
  // Fetches the current activity once.
  static void Init();
  static void CopyTextToClipboard(const std::string& text);
  static void Release();

 private:
  static engine::phone::JObject _curActivity;
};

class DeviceIdUtils {
 public:
  // Logs the id masked: it identifies the device.
  static std::string GetDeviceId();
};

class DeviceVersionUtils {
 public:
  static std::string GetAndoridVersionString();
};

class EmulatorUtils {
 public:
  static bool IsEmulator();
  static void Release();

 private:
  static std::optional<engine::phone::JClass> _jc;
};

// A secret or identifying text for logs: its last four characters behind "****" (only "****" for a
// text of eight characters or fewer).
std::string MaskForLog(const std::string& text);

}  // namespace emberlyn
