#pragma once

#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "MicrocosmExport.h"

// The one path for the lines a run writes to its log (log.txt for the runner and Java). A
// problem line (a warning or an error, whatever its wording) is counted where it is reported:
// the run bound at the time keeps it, in order, and writes it to its message stream. Any other
// line (events, the seed, traces) is only written. With no run bound, lines go to std::cerr and
// nobody keeps them. Each call writes one whole line (a line end is added); calls from several
// threads do not mix their lines.
class MICROCOSM_EXPORT RunLog {
 public:
  static void warn(const std::string& text);
  static void note(const std::string& text);
  // The same for a line made of parts, each written as a standard stream writes it.
  template <typename... Parts>
  static void warn(const Parts&... parts) {
    warn(joined(parts...));
  }
  template <typename... Parts>
  static void note(const Parts&... parts) {
    note(joined(parts...));
  }
  // Every line of `lines` (line ends separate them) as a problem line of its own.
  static void warnEach(const std::string& lines);

  // A line of the model refusing what it was asked to do: a problem line, unless a
  // RandomRequests scope lives on this thread, in which case the line is only written.
  static void refuse(const std::string& text);
  template <typename... Parts>
  static void refuse(const Parts&... parts) {
    refuse(joined(parts...));
  }

  // The parts written one after another as a standard stream writes them.
  template <typename... Parts>
  static std::string joined(const Parts&... parts) {
    std::ostringstream& line = emptyLine();
    (line << ... << parts);
    return line.str();
  }

  // This thread's stream for joined(), emptied and in the format of a new stream: making a
  // stream for every line cost more than writing the line.
  static std::ostringstream& emptyLine();

  // Set by the code that asks the model for randomly drawn changes (the random genetic events):
  // a draw the model refuses is one of the event's outcomes, which the event records itself,
  // not a problem of the script. Scopes nest; each thread has its own.
  class MICROCOSM_EXPORT RandomRequests {
   public:
    RandomRequests();
    ~RandomRequests();
    RandomRequests(const RandomRequests&) = delete;
    RandomRequests& operator=(const RandomRequests&) = delete;
  };

  // While it lives, problem lines are appended to `problems` and every line goes to `stream`;
  // the binding that was active before comes back when it ends.
  class MICROCOSM_EXPORT Binding {
   public:
    Binding(std::vector<std::string>& problems, std::ostream& stream);
    ~Binding();
    Binding(const Binding&) = delete;
    Binding& operator=(const Binding&) = delete;

   private:
    std::vector<std::string>* previousProblems_;
    std::ostream* previousStream_;
  };
};
