#pragma once
// The parallel printer port LPT1 (DOS's PRN). Its bytes go to the configured output: a host
// file that each job is appended to, or a host command that each job is piped to when the job
// ends (a print spooler such as "lp -o raw"). A job ends with EndJob(), when PRN is closed,
// and when the port goes away.

#include <string>
#include <string_view>

#include "machine/dos/MachineConfig.h"

namespace machine {

class PrinterPort {
 public:
  explicit PrinterPort(PrinterOutput output) : output_(std::move(output)) {}
  ~PrinterPort();
  PrinterPort(const PrinterPort&) = delete;
  PrinterPort& operator=(const PrinterPort&) = delete;

  // Sends bytes to the printer. 0, or DosError::WriteFault when the output cannot take them
  // (the file cannot be opened or written).
  int Write(std::string_view bytes);
  // Ends the current job: the file output is flushed and closed, the command output runs the
  // command with the job on its standard input. 0, or DosError::WriteFault when that fails
  // (for a command: it could not start or ended with a non-zero status). A port with no job
  // does nothing.
  int EndJob();

  const PrinterOutput& Output() const { return output_; }

 private:
  int Flush();

  PrinterOutput output_;
  std::string pending_;  // bytes not yet in the file, or the whole job for a command
  int fd_ = -1;          // the file output while a job is open
  bool failed_ = false;  // the job already failed; the rest of it is dropped
};

}  // namespace machine
