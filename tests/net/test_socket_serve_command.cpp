/*
 * Runs the built program as a child process and plays its client for one exchange. The child's
 * stdout goes into a pipe, from which the test learns the ports before it connects, sends action
 * 1008 and waits for a reply and a push. The pipe stays open because the request log is read from
 * it before SIGTERM; waitpid then collects the exit status.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "net/DefaultHeadFormater.h"
#include "net/NetWriter.h"
#include "net/SocketConnect.h"

namespace {

// `emberlyn serve game` as a child: it prints its ports, answers, and stops on SIGTERM.
TEST(ServeGameCommand, AnswersOnItsPrintedPortAndStopsOnSigterm) {
  if (!std::filesystem::exists(EMBERLYN_EXE)) GTEST_SKIP() << "emberlyn not built";
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    dup2(out[1], 1);
    close(out[0]);
    close(out[1]);
    execl(EMBERLYN_EXE, EMBERLYN_EXE, "serve", "game", "--port", "0", "--http-port", "0", "--push-ms", "50",
          static_cast<char*>(nullptr));
    // Reached only when execl fails; _exit keeps the child from running on into the parent's test
    // code.
    _exit(127);
  }
  // With this write end open, fgets would see no end of file if the child died early, and the loop
  // would hang.
  close(out[1]);
  FILE* f = fdopen(out[0], "r");
  int port = 0;
  std::string httpLine;
  char line[512];
  while ((port == 0 || httpLine.empty()) && std::fgets(line, sizeof line, f)) {
    std::string s = line;
    // The prefix is 30 characters long, so substr(30) starts at the port digits.
    if (s.rfind("game server: socket 127.0.0.1:", 0) == 0) port = std::stoi(s.substr(30));
    if (s.rfind("game server: http http://127.0.0.1:", 0) == 0) httpLine = s;
  }
  ASSERT_GT(port, 0);
  EXPECT_FALSE(httpLine.empty());

  auto writer = std::make_shared<emberlyn::NetWriter>();
  writer->SetIsSocket(true);
  emberlyn::SocketConnect s("127.0.0.1", port, std::make_shared<emberlyn::DefaultHeadFormater>(), writer);
  writer->WriteActionId(1008);
  s.Send(writer->PostData(), 1008);
  writer->ResetData();
  bool reply = false, push = false;
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!(reply && push) && std::chrono::steady_clock::now() < end) {
    if (auto p = s.DequeuePush()) {
      EXPECT_EQ(p->ErrorCode, 0);
      (p->MsgId == 0 ? push : reply) = true;
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  EXPECT_TRUE(reply);
  EXPECT_TRUE(push);
  // Every request is logged.
  ASSERT_TRUE(std::fgets(line, sizeof line, f));
  EXPECT_NE(std::string(line).find("action=1008"), std::string::npos) << line;
  s.Close();
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  std::fclose(f);
}

}  // namespace
