#pragma once
// Runs a real executable in a pseudo-terminal and reads its screen back through libvterm, as a
// user's terminal would show it.

#include <sys/types.h>

#include <chrono>
#include <map>
#include <string>
#include <string_view>
#include <vector>

struct VTerm;
struct VTermScreen;

namespace e2e {

class PtySession {
 public:
  PtySession(std::vector<std::string> argv, int rows = 25, int cols = 80,
             std::map<std::string, std::string> env = {});
  ~PtySession();
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  void Type(std::string_view bytes);
  // Reads output until `text` shows on the screen or `timeout` passes; true when it showed.
  bool WaitFor(std::string_view text, std::chrono::milliseconds timeout = std::chrono::seconds(5));
  // Reads whatever output arrives within `quiet` of silence.
  void Settle(std::chrono::milliseconds quiet = std::chrono::milliseconds(100));
  // Waits for the process to end and returns its exit status (-1 on timeout or a signal).
  int WaitExit(std::chrono::milliseconds timeout = std::chrono::seconds(5));
  void Resize(int rows, int cols);
  void Signal(int signal);

  std::string Row(int row) const;                        // 0-based, UTF-8, trailing blanks removed
  std::string Screen() const;                            // all rows joined by '\n'
  const std::string& Output() const { return output_; }  // every byte the program wrote

  struct CellColour {
    bool indexed;
    int index;  // when indexed
    int red, green, blue;
  };
  CellColour Foreground(int row, int col) const;
  CellColour Background(int row, int col) const;

 private:
  bool Pump(std::chrono::milliseconds timeout);

  pid_t pid_ = -1;
  int master_ = -1;
  int rows_;
  int cols_;
  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  std::string output_;
  int status_ = 0;
  bool exited_ = false;
};

// The build's executable of that name.
std::string BuildBinary(const std::string& name);

}  // namespace e2e
