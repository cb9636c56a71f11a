#pragma once
// Work in flight on other threads whose result the main thread is going to receive (a web request
// until its result is posted, a game-server request until its reply is queued). A player running
// on the fixed clock waits for it between frames, so a run takes the same frames on any machine and
// does not spin thousands of empty frames while loopback I/O completes.
namespace engine {

class IoWait {
 public:
  static void Begin();
  // One fewer in flight; never below zero.
  static void End();
  static int Pending();
  // Waits until nothing is in flight, at most timeoutMs; true when nothing is.
  static bool WaitIdle(int timeoutMs);
  // Forgets everything in flight (the web worker stopped, tests).
  static void Reset();
};

}  // namespace engine
