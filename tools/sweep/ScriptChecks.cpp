/*
 * Asks the runner to check every variant's script before any run starts. Each distinct script is
 * written once to a temporary folder as "<check>.txt", and a variant points to its check by
 * number. The checks run in batches through RunPool, and a batch's labelled output lines are
 * sorted back to its scripts. Scripts still without an outcome after that pass are checked again
 * one per process. The outcomes vector is shared by both passes and filled from the pool's
 * Finished callback, and the outcomes that are not clean become findings in variant order.
 */
#include "sweep/ScriptChecks.h"

#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>

#include <boost/algorithm/string.hpp>

#include "sweep/ChildProcess.h"
#include "sweep/Interruption.h"
#include "sweep/RunPool.h"

namespace fs = std::filesystem;

namespace {

// A line is kept untrimmed when its trimmed text is non-empty; a file that cannot be opened gives
// no lines.
std::vector<std::string> nonEmptyLines(const fs::path& file) {
  std::ifstream in(file.string());
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(in, line)) {
    if (!boost::trim_copy(line).empty()) lines.push_back(line);
  }
  return lines;
}

// A folder of the system's temporary files, removed with everything in it.
class TemporaryFolder {
 public:
  // mkdtemp replaces the XXXXXX in the pattern's own buffer and creates the folder, so `pattern`
  // then holds the new folder's path.
  TemporaryFolder() {
    std::string pattern = (fs::temp_directory_path() / "microcosm-sweep-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
      throw std::runtime_error("cannot create a temporary folder for the checks");
    }
    path = pattern;
  }
  ~TemporaryFolder() {
    // Removal errors go into `ignored` so that the destructor never throws.
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
  // Copying is deleted so that no two objects remove the same folder.
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;

  fs::path path;
};

}  // namespace

ScriptChecks::ScriptChecks(std::string runner, std::vector<std::string> options,
                           unsigned parallel)
    : runner_(std::move(runner)), options_(std::move(options)), parallel_(parallel) {}

std::vector<ScriptChecks::Finding> ScriptChecks::run(const SweepPlan& plan) const {
  const TemporaryFolder folder;
  std::map<std::vector<std::string>, std::size_t> checkOf;  // script -> its check
  std::vector<std::size_t> variantCheck;
  const std::size_t variants = plan.grid().variantCount();
  // The script is read from each variant's first run, at v * perVariant: 3 variants in a plan of
  // 12 runs read runs 0, 4 and 8.
  const std::size_t perVariant = plan.size() / variants;
  for (std::size_t v = 0; v < variants; ++v) {
    std::vector<std::string> script = plan.script(v * perVariant);
    // A script seen before keeps its first number; a new one takes the next number, 0, 1, 2 in
    // order of first appearance, and only new scripts are written out.
    const auto [entry, added] = checkOf.emplace(std::move(script), checkOf.size());
    if (added) {
      std::ofstream out(scriptOf(folder.path, entry->second));
      for (const std::string& line : entry->first) out << line << '\n';
      if (!out.flush()) throw std::runtime_error("cannot write the scripts to check");
    }
    variantCheck.push_back(entry->second);
  }
  std::vector<Outcome> outcomes(checkOf.size());
  const std::size_t slots = std::max(parallel_, 1u);
  // Rounds up so that the slots share the checks: 10 checks with 4 slots give batches of 3 (3, 3,
  // 3, 1). The size is clamped to 1..kMaxBatch, and with no checks batchesOf makes no batch.
  const std::size_t batch = (outcomes.size() + slots - 1) / slots;
  runBatches(folder.path, batchesOf(outcomes, std::clamp<std::size_t>(batch, 1, kMaxBatch)),
             outcomes);
  // A runner that checks one script at a time, or a check that ended its batch early: the
  // scripts without an outcome are checked one per process.
  runBatches(folder.path, batchesOf(outcomes, 1), outcomes);
  std::vector<Finding> findings;
  for (std::size_t v = 0; v < variants; ++v) {
    const Outcome& outcome = outcomes[variantCheck[v]];
    // Clean scripts give nothing, and each variant that shares a failing script gets its own
    // finding.
    if (outcome.exitStatus == 0) continue;
    findings.push_back({v, outcome.exitStatus, outcome.lines});
  }
  return findings;
}

std::vector<std::vector<std::size_t>> ScriptChecks::batchesOf(const std::vector<Outcome>& outcomes,
                                                              std::size_t size) {
  std::vector<std::vector<std::size_t>> batches;
  for (std::size_t check = 0; check < outcomes.size(); ++check) {
    if (outcomes[check].known) continue;
    // A new batch starts when there is none yet or the last one holds `size` checks.
    if (batches.empty() || batches.back().size() == size) batches.emplace_back();
    batches.back().push_back(check);
  }
  return batches;
}

void ScriptChecks::runBatches(const fs::path& folder,
                              const std::vector<std::vector<std::size_t>>& batches,
                              std::vector<Outcome>& outcomes) const {
  std::size_t next = 0;
  // Output files are named by batch index, such as "batch3.out", in the checks' folder.
  const auto output = [&folder](std::size_t batch, const char* stream) {
    return (folder / ("batch" + std::to_string(batch) + stream)).string();
  };
  RunPool(parallel_).run(
      [&]() -> std::optional<std::size_t> {
        // Hands out the batch indices in order, then none.
        if (next == batches.size()) return std::nullopt;
        return next++;
      },
      [&](std::size_t batch) {
        // The scripts come before the options: runner --check A B ... options.
        std::vector<std::string> argv = {runner_, "--check"};
        for (std::size_t check : batches[batch]) argv.push_back(scriptOf(folder, check));
        argv.insert(argv.end(), options_.begin(), options_.end());
        return ChildProcess::start(argv, output(batch, ".out"), output(batch, ".err"));
      },
      [&](std::size_t batch, int waitStatus, double, bool) {
        const std::vector<std::string> out = nonEmptyLines(output(batch, ".out"));
        const std::vector<std::string> err = nonEmptyLines(output(batch, ".err"));
        if (batches[batch].size() == 1) {
          outcomes[batches[batch].front()] = singleOutcome(waitStatus, out, err);
        } else {
          readBatch(folder, out, err, outcomes);
        }
      },
      [](std::size_t) {});
  // The pool returns early on an interruption; throwing here keeps incomplete outcomes from
  // turning into findings.
  if (Interruption::requested()) throw std::runtime_error("interrupted while checking the scripts");
}

ScriptChecks::Outcome ScriptChecks::singleOutcome(int waitStatus, std::vector<std::string> out,
                                                  const std::vector<std::string>& err) {
  // The exit code, or 128 plus the signal for a child that was killed: SIGKILL (9) gives 137.
  const int status = WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : 128 + WTERMSIG(waitStatus);
  if (status == 0) return {true, 0, {}};
  Outcome outcome{true, status, std::move(out)};
  // With warnings only standard output is kept; any other failing status adds the error lines
  // after it.
  if (status != kWarnings) outcome.lines.insert(outcome.lines.end(), err.begin(), err.end());
  // The runner said nothing, so the status itself becomes the line and a finding never has an
  // empty list.
  if (outcome.lines.empty()) {
    outcome.lines.push_back("the check ended with " + ChildProcess::describe(waitStatus));
  }
  return outcome;
}

// The runner leads each line of a script's check with "<script>: " (after "microcosm --check: "
// on its own lines): the lines become those of a check of that script alone. A script's own
// lines on standard error are its count ("N warnings") and, after it, the reason it could not be
// read, if any.
void ScriptChecks::readBatch(const fs::path& folder, const std::vector<std::string>& out,
                             const std::vector<std::string>& err, std::vector<Outcome>& outcomes) {
  static const std::string kCheckLine = "microcosm --check: ";
  std::vector<std::vector<std::string>> problems(outcomes.size());
  std::vector<std::vector<std::string>> errors(outcomes.size());
  std::vector<std::size_t> checkLines(outcomes.size(), 0);
  for (const std::string& line : out) {
    std::size_t check = 0;
    std::string text;
    // The bound skips numbers that name no check of this run.
    if (labelled(folder, line, check, text) && check < outcomes.size()) {
      problems[check].push_back(text);
    }
  }
  for (const std::string& line : err) {
    // A line of the runner's own is matched once its prefix is stripped, and it is stored with the
    // prefix put back.
    const bool own = line.rfind(kCheckLine, 0) == 0;
    std::size_t check = 0;
    std::string text;
    if (!labelled(folder, own ? line.substr(kCheckLine.size()) : line, check, text) ||
        check >= outcomes.size()) {
      continue;
    }
    errors[check].push_back(own ? kCheckLine + text : text);
    if (own) ++checkLines[check];
  }
  for (std::size_t check = 0; check < outcomes.size(); ++check) {
    // A script with no line of its own on standard error stays unknown, so the one-script pass
    // checks it again.
    if (checkLines[check] == 0) continue;
    Outcome& outcome = outcomes[check];
    outcome.known = true;
    outcome.lines = problems[check];
    // One own line is only the warning count; a second one is a reason the script could not be
    // read. So one own line with 2 problem lines gives status 4 and those 2 lines, while two own
    // lines give kRunFailed with the problems followed by the error lines.
    if (checkLines[check] > 1) {
      outcome.exitStatus = kRunFailed;
      outcome.lines.insert(outcome.lines.end(), errors[check].begin(), errors[check].end());
    } else {
      outcome.exitStatus = outcome.lines.empty() ? 0 : kWarnings;
    }
  }
}

bool ScriptChecks::labelled(const fs::path& folder, const std::string& line, std::size_t& check,
                            std::string& text) {
  // Appending an empty name adds the trailing separator, so only paths inside this folder match.
  const std::string start = (folder / "").string();
  if (line.rfind(start, 0) != 0) return false;
  // At least one digit must follow the folder and ".txt: " must come after the digits:
  // "<folder>/12.txt: bad value" gives check 12 and the text "bad value".
  const std::size_t digits = line.find_first_not_of("0123456789", start.size());
  static const std::string kEnd = ".txt: ";
  if (digits == start.size() || digits == std::string::npos ||
      line.compare(digits, kEnd.size(), kEnd) != 0) {
    return false;
  }
  check = std::stoul(line.substr(start.size(), digits - start.size()));
  text = line.substr(digits + kEnd.size());
  return true;
}

std::string ScriptChecks::scriptOf(const fs::path& folder, std::size_t check) {
  return (folder / (std::to_string(check) + ".txt")).string();
}

std::string ScriptChecks::describe(const SweepPlan& plan, const Finding& finding,
                                   const std::string& line) {
  const std::vector<Assignment> assignments = plan.grid().variant(finding.variant);
  const std::string upper = boost::to_upper_copy(line);
  std::vector<std::string> named;
  std::vector<std::string> all;
  for (const Assignment& assignment : assignments) {
    const std::string text = assignment.key + "=" + assignment.value;
    all.push_back(text);
    const std::string key = SweepGrid::normalKey(assignment.key);
    // Takes the part after the first dot; a key without a dot is kept whole, because npos + 1
    // wraps to 0.
    const std::string bare = key.substr(key.find('.') + 1);
    if (upper.find(bare) != std::string::npos) named.push_back(text);
  }
  // When the line names none of the varied keys, all of them are shown; with no assignments only
  // "variant N" is returned, numbered from 1.
  const std::vector<std::string>& shown = named.empty() ? all : named;
  return "variant " + std::to_string(finding.variant + 1) +
         (shown.empty() ? "" : " (" + boost::join(shown, ", ") + ")");
}
