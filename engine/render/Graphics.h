#pragma once
// The engine's frame drawing. A frame is drawn only when asked for: RequestFrame() (this frame or,
// outside a frame, the next one), renderEveryFrame, or RenderNow() from a test. A frame that is not
// asked for costs nothing but the command buffers' recording.
//
// Drawing a frame (the camera-render step of Engine::Frame, or RenderNow): the frame image is sized
// to Screen::width x Screen::height and cleared to the main camera's background colour (black
// without a main camera); then, for the main camera, command buffers at BeforeScene, the scene's
// mesh renderers (sorting layer, sorting order, creation order) with a depth test, buffers at
// AfterScene, BeforeImageEffects, AfterImageEffects and AfterEverything; then the overlay passes
// (screen-space canvases) in order.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/render/Rasterizer.h"

namespace engine {

class Graphics {
 public:
  static void RequestFrame();
  static void set_renderEveryFrame(bool on);
  static bool renderEveryFrame();
  // Draws a frame now (outside or inside a frame) and keeps it as the last frame.
  static void RenderNow();

  // The last drawn frame; null before the first (and after Engine::Reset).
  static const FrameImage* lastFrame();
  // Frame number (Time::frameCount) the last frame was drawn in; -1 when none.
  static int lastFrameNumber();
  static int framesDrawn();

  // Screen capture of the last frame: RGB24, top row of the screen first; empty when none.
  static std::vector<uint8_t> ReadScreenRGB24(int* width = nullptr, int* height = nullptr);
  static std::vector<uint8_t> EncodeScreenPNG();
  // Writes the last frame as PNG through a temporary name and a rename.
  static bool WriteScreenPNG(const std::string& path, std::string* error = nullptr);

  // Overlay passes draw after the camera (the canvas). Lower order first, then registration order.
  // Reset drops them unless keepOnReset.
  using OverlayId = uint64_t;
  static OverlayId AddOverlay(int order, std::function<void(Rasterizer&)> draw, bool keepOnReset = false);
  static void RemoveOverlay(OverlayId id);

  // Clears the frame, requests and overlays (run by Engine::Reset).
  static void Reset();
};

}  // namespace engine
