// The presenter without a terminal. (With one, tools/preview/tmux_test.cpp tries it as a person
// does.)
#include "platform/ui/terminal/presenter.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "platform/ui/testing/screen_driver.h"
#include "platform/ui/ui.h"

namespace {

TEST(Presenter, WithoutAControllingTerminalOpeningFailsWithTheReason) {
  int pipe[2];
  ASSERT_EQ(::pipe(pipe), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(pipe[0]);
    ::setsid();  // a session of its own: no controlling terminal, as under a service manager
    std::string outcome;
    {
      ui::testing::ScreenDriver screen(ui::Text("hello"));
      auto presenter = ui::terminal::Presenter::open(screen.display());
      outcome = presenter ? std::string("opened") : presenter.error();
    }
    (void)!::write(pipe[1], outcome.data(), outcome.size());
    ::_exit(0);
  }
  ::close(pipe[1]);
  std::string outcome;
  char buffer[256];
  for (ssize_t n; (n = ::read(pipe[0], buffer, sizeof buffer)) > 0;) outcome.append(buffer, static_cast<std::size_t>(n));
  ::close(pipe[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(outcome, "cannot open /dev/tty: No such device or address");
}

}  // namespace
