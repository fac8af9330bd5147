#include "sweep/ScriptChecks.h"

#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>

#include <boost/algorithm/string.hpp>

#include "sweep/ChildProcess.h"
#include "sweep/Interruption.h"
#include "sweep/RunPool.h"

namespace {

namespace fs = std::filesystem;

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
  TemporaryFolder() {
    std::string pattern = (fs::temp_directory_path() / "microcosm-sweep-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
      throw std::runtime_error("cannot create a temporary folder for the checks");
    }
    path = pattern;
  }
  ~TemporaryFolder() {
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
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
  const std::size_t perVariant = plan.size() / variants;
  for (std::size_t v = 0; v < variants; ++v) {
    std::vector<std::string> script = plan.script(v * perVariant);
    const auto [entry, added] = checkOf.emplace(std::move(script), checkOf.size());
    if (added) {
      std::ofstream out(folder.path / (std::to_string(entry->second) + ".txt"));
      for (const std::string& line : entry->first) out << line << '\n';
      if (!out.flush()) throw std::runtime_error("cannot write the scripts to check");
    }
    variantCheck.push_back(entry->second);
  }
  std::vector<int> statuses(checkOf.size(), 0);
  std::size_t next = 0;
  RunPool(parallel_).run(
      [&]() -> std::optional<std::size_t> {
        if (next == statuses.size()) return std::nullopt;
        return next++;
      },
      [&](std::size_t check) {
        const std::string name = (folder.path / std::to_string(check)).string();
        std::vector<std::string> argv = {runner_, "--check", name + ".txt"};
        argv.insert(argv.end(), options_.begin(), options_.end());
        return ChildProcess::start(argv, name + ".out", name + ".err");
      },
      [&](std::size_t check, int waitStatus, double, bool) { statuses[check] = waitStatus; },
      [](std::size_t) {});
  if (Interruption::requested()) throw std::runtime_error("interrupted while checking the scripts");
  std::vector<Finding> findings;
  for (std::size_t v = 0; v < variants; ++v) {
    const std::size_t check = variantCheck[v];
    const int status = statuses[check];
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) continue;
    const std::string name = (folder.path / std::to_string(check)).string();
    Finding finding{v, WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status),
                    nonEmptyLines(name + ".out")};
    if (finding.exitStatus != kWarnings) {
      const std::vector<std::string> errors = nonEmptyLines(name + ".err");
      finding.lines.insert(finding.lines.end(), errors.begin(), errors.end());
    }
    if (finding.lines.empty()) finding.lines.push_back("the check ended with " + ChildProcess::describe(status));
    findings.push_back(std::move(finding));
  }
  return findings;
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
    const std::string bare = key.substr(key.find('.') + 1);
    if (upper.find(bare) != std::string::npos) named.push_back(text);
  }
  const std::vector<std::string>& shown = named.empty() ? all : named;
  return "variant " + std::to_string(finding.variant + 1) +
         (shown.empty() ? "" : " (" + boost::join(shown, ", ") + ")");
}
