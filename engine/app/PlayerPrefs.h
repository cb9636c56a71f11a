#pragma once
// Stored settings: int, float and string values by key, kept in memory and written to
// "<persistentDataPath>/playerprefs.json" by Save (and at quit). The file is replaced atomically (a
// temporary file next to it, then rename). Absent keys read as the given default (0, 0.0, "").
// A key holds one value of one type; reading it as another type gives the default.
// Keys and texts may be any bytes; those that are not UTF-8 are kept in the file as hex.
#include <string>

namespace engine {

class PlayerPrefs {
 public:
  static int GetInt(const std::string& key, int defaultValue = 0);
  static void SetInt(const std::string& key, int value);
  static float GetFloat(const std::string& key, float defaultValue = 0.0f);
  static void SetFloat(const std::string& key, float value);
  static std::string GetString(const std::string& key, const std::string& defaultValue = "");
  static void SetString(const std::string& key, const std::string& value);
  static bool HasKey(const std::string& key);
  static void DeleteKey(const std::string& key);
  static void DeleteAll();
  // Writes the file when something changed since the last save. Returns false on a write failure
  // (logged); the values stay in memory.
  static bool Save();
  // Path of the settings file for the current persistent folder.
  static std::string filePath();
  // Forgets the in-memory values; the next access reads the file again (Engine::Reset).
  static void ResetCache();
};

}  // namespace engine
