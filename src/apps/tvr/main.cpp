#include <cstdio>

int main() {
  std::puts("tvr: the machine does not boot yet.");
  return 1;
}
