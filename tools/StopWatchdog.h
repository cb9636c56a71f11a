#pragma once
// The player quits in order when its main loop sees a stop signal, but a script that never returns
// (or anything else holding the main thread) keeps it from getting there. The watchdog thread
// waits for the signal on its own: after kInterruptMs it interrupts the script call running then
// (once Main returned; the loop then quits in order), and when the run still has not ended after
// kExitMs it logs a line and ends the process with the exit code an orderly stop would have had
// (128 + the signal before Main returned, 0 after).
namespace emberlyn::tools {

class StopWatchdog {
 public:
  static constexpr int kInterruptMs = 300;
  static constexpr int kExitMs = 1700;

  // Starts the thread (once per process; later calls do nothing).
  static void Install();
  // From the signal handler (async-signal-safe). Without Install, nothing happens.
  static void Notify(int sig);
  // The scripts' Main returned: a forced end now exits 0, as a stop after Main does.
  static void MainReturned();

  // Held by a run: a stop that comes after it ended is left to the process's own exit.
  class RunScope {
   public:
    RunScope();
    ~RunScope();
    RunScope(const RunScope&) = delete;
    RunScope& operator=(const RunScope&) = delete;
  };
};

}  // namespace emberlyn::tools
