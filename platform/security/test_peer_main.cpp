// A signed program for code-identity tests: it runs until its standard input closes.
#include <unistd.h>

int main() {
  char buffer[64];
  while (::read(STDIN_FILENO, buffer, sizeof buffer) > 0) {
  }
  return 0;
}
