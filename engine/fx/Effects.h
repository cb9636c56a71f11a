/*
 * Holds playback, trail and light settings as public fields with defaults. Play raises a flag and
 * bumps a count; Stop lowers the flag and leaves the count. No clock runs here, so duration, loop
 * and clip have no effect on isPlaying, which stays true until Stop.
 */
#pragma once
// Effects and audio as property holders: nothing is simulated or heard; the framework sets their
// properties and tests read them.
#include <string>

#include "engine/core/Component.h"
#include "engine/math/Types.h"
#include "engine/render/MeshRenderer.h"

namespace engine {

class ParticleSystem final : public Component {
 public:
  float startDelay = 0;
  float duration = 5;
  bool loop = true;
  bool playOnAwake = true;
  void Play() {
    playing_ = true;
    // A second Play without a Stop still counts, so a restart shows up where the flag alone would
    // hide it.
    ++playCount_;
  }
  void Stop() { playing_ = false; }
  bool isPlaying() const { return playing_; }
  int playCount() const { return playCount_; }

 private:
  bool playing_ = false;
  int playCount_ = 0;
};

class ParticleSystemRenderer final : public Renderer {};

class TrailRenderer final : public Renderer {
 public:
  float startWidth = 1;
  float endWidth = 1;
  float time = 5;
};

class Light final : public Component {
 public:
  Color color{1, 1, 1, 1};
  float intensity = 1;
  float range = 10;
};

class AudioSource final : public Component {
 public:
  float volume = 1;
  bool loop = false;
  std::string clip;
  void Play() {
    playing_ = true;
    ++playCount_;
  }
  void Stop() { playing_ = false; }
  bool isPlaying() const { return playing_; }
  int playCount() const { return playCount_; }

 private:
  bool playing_ = false;
  int playCount_ = 0;
};

}  // namespace engine
