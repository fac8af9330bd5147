/*
 * Builds and writes run.json from the options, the script's digest, the start and end times and
 * the finished run's report and records. start() clears what belongs to the end; finish() fills it
 * and sets finished_, and json() turns whatever is set into text. Until finish() runs, json()
 * writes null for the end time and the status of kNotRun. The file helpers below quote text as
 * JSON strings, keeping valid UTF-8 and escaping the rest.
 */
#include "control/RunManifest.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iterator>
#include <sstream>
#include <utility>

#include "control/AtomicFile.h"
#include "control/MiraProcessorTextOut.h"
#include "control/Settings.h"
#include "control/Sha256.h"

namespace {

// Every result file but the spectra files, in the order of the guide's table.
const char* const kResultFiles[] = {"popSize.txt", "log.txt",         "popCodes.txt",
                                    "events.txt",  "dump.substr.txt", "dump.txt",
                                    "populations.csv", "events.csv"};
// Written only once a script's DECLARE line is found: the run then redirects its streams.
const char* const kDeclaredRunFiles[] = {"popSize.txt", "log.txt", "popCodes.txt"};

// Linear search; the lists it is given hold a few file names.
bool contains(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

std::string flag(bool value) { return value ? "true" : "false"; }

// The length of the UTF-8 sequence starting at `at`, or 0 when none starts there (a stray
// continuation byte, an overlong form, a surrogate, beyond U+10FFFF or cut short).
std::size_t utf8SequenceLength(const std::string& text, std::size_t at) {
  // Reads bytes as unsigned so that values of 0x80 and above compare as 128 to 255.
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  std::size_t length = 0;
  // The second byte's range starts at 80..BF and is narrowed below for the lead bytes that have
  // tighter limits.
  unsigned char low = 0x80, high = 0xBF;  // range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    // E0 needs a second byte of A0 or more, or the three bytes would spell a code point that fits
    // in two, an overlong form.
    if (lead == 0xE0) low = 0xA0;
    // ED with a second byte above 9F would encode U+D800..U+DFFF, the surrogates.
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    // F0 with a second byte below 90 would be an overlong form of a code point that fits in three
    // bytes.
    if (lead == 0xF0) low = 0x90;
    // F4 with a second byte above 8F would go beyond U+10FFFF.
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text fails here before any of its missing bytes is read.
  if (at + length > text.size() || byte(at + 1) < low || byte(at + 1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    // The third and fourth bytes, when there are any, must be plain continuation bytes 80..BF.
    if (byte(at + i) < 0x80 || byte(at + i) > 0xBF) return 0;
  }
  return length;
}

void appendEscaped(std::string& out, unsigned char c) {
  switch (c) {
    case '"': out += "\\\""; return;
    case '\\': out += "\\\\"; return;
    case '\n': out += "\\n"; return;
    case '\r': out += "\\r"; return;
    case '\t': out += "\\t"; return;
    case '\b': out += "\\b"; return;
    case '\f': out += "\\f"; return;
    default: break;
  }
  if (c < 0x20 || c == 0x7F) {
    char code[8];
    std::snprintf(code, sizeof code, "\\u%04x", c);
    out += code;
  } else {
    out += static_cast<char>(c);
  }
}

}  // namespace

RunManifest::RunManifest(std::string scriptPath, Options options)
    : scriptPath_(std::move(scriptPath)), options_(options) {
  // The script is read in binary mode so the digest is taken over its exact bytes; an open or read
  // failure leaves scriptDigest_ empty, which json() writes as null.
  std::ifstream script(scriptPath_, std::ios::binary);
  std::string digest;
  if (script && Sha256::ofStream(script, digest)) scriptDigest_ = digest;
}

void RunManifest::start() {
  // A second start() clears the end time, the finished flag and the sizes of an earlier finish(),
  // so json() shows the run as running again.
  started_ = utcNow();
  ended_.clear();
  finished_ = false;
  sizesAt_.clear();
}

void RunManifest::finish(const RunReport& report, long iterations,
                         std::vector<std::string> files) {
  report_ = report;
  iterations_ = iterations;
  files_ = std::move(files);
  ended_ = utcNow();
  finished_ = true;
}

void RunManifest::finish(const MiraProcessorTextOut& run) {
  // Options are taken from the run itself, so a resumed run reports the options it went on with
  // rather than the ones it was constructed with.
  setOptions(optionsOf(run));
  finish(run.getReport(), run.getIteration(), filesWritten(run));
  // Set after finish(), which leaves sizesAt_ alone.
  sizesAt_ = run.getRecords().sizesAt();
}

RunManifest::Options RunManifest::optionsOf(const MiraProcessorTextOut& run) {
  Options options;
  options.every = run.outputOptions().every;
  options.threads = numberOfCores;
  options.noSpectra = !run.outputOptions().spectra;
  options.stopWhenExtinct = run.outputOptions().stopWhenExtinct;
  options.strict = run.strictMode();
  options.checkpointEvery = run.checkpointOptions().every;
  options.sizesAt = run.getRecords().sizesAtIterations();
  options.invasionWindow = run.getRecords().invasionWindow();
  return options;
}

std::vector<std::string> RunManifest::filesWritten(const MiraProcessorTextOut& run) {
  const RunReport& report = run.getReport();
  std::vector<std::string> files;
  for (const char* file : kResultFiles) {
    // Result files of kDeclaredRunFiles are left out when the report's outcome is kNoDeclare;
    // every other file of kResultFiles is kept.
    const bool declaredRunOnly = std::find(std::begin(kDeclaredRunFiles),
                                           std::end(kDeclaredRunFiles),
                                           std::string(file)) != std::end(kDeclaredRunFiles);
    if (declaredRunOnly && report.outcome == RunReport::Outcome::kNoDeclare) continue;
    files.push_back(file);
  }
  for (std::size_t k = 0; k < run.spectraFileCount(); ++k) {
    // The spectra files come after the other result files, one for each index below
    // spectraFileCount().
    files.push_back(SpectraFiles::nameOf(k));
  }
  std::vector<std::string> written;
  for (const std::string& file : files) {
    // A file the report lists as unwritable is dropped, so the list holds only files that were
    // written.
    if (!contains(report.unwritableFiles, file)) written.push_back(file);
  }
  return written;
}

// started_ is left as it was, so the manifest keeps the first start time while it is rewritten
// with the options the resumed run goes on with.
void RunManifest::restart(const MiraProcessorTextOut& run, const std::string& path) {
  setOptions(optionsOf(run));
  write(path);
}

std::string RunManifest::json() const {
  std::ostringstream out;
  out << "{\n"
      << "  \"format\": 1,\n"
      << "  \"program\": \"microcosm\",\n"
      << "  \"version\": " << quoted(MICROCOSM_VERSION) << ",\n"
      << "  \"script\": {\"path\": " << quoted(scriptPath_) << ", \"sha256\": "
      << (scriptDigest_.empty() ? "null" : quoted(scriptDigest_)) << "},\n"
      << "  \"options\": " << optionsJson() << ",\n"
      << seedJson() << "  \"started\": " << quoted(started_) << ",\n"
      << "  \"ended\": " << (finished_ ? quoted(ended_) : "null") << ",\n"
      << "  \"outcome\": " << outcomeJson() << ",\n"
      << "  \"iterations\": " << iterations_ << ",\n"
      << "  \"recorded\": " << recordedJson() << ",\n"
      << "  \"warnings\": " << report_.warnings << ",\n"
      << "  \"first_warning\": "
      << (report_.problems.empty() ? "null" : quoted(report_.problems.front())) << ",\n"
      << "  \"files\": [";
  // Files are joined with ", " and none comes before the first one; an empty list gives [].
  for (std::size_t i = 0; i < files_.size(); ++i) out << (i == 0 ? "" : ", ") << quoted(files_[i]);
  out << "],\n" << "  \"events\": " << eventsJson() << ",\n"
      << "  \"sizes_at\": " << sizesAtJson() << "\n}\n";
  return out.str();
}

std::string RunManifest::optionsJson() const {
  std::ostringstream out;
  out << "{\"every\": " << options_.every << ", \"threads\": " << options_.threads
      << ", \"no_spectra\": " << flag(options_.noSpectra)
      << ", \"stop_when_extinct\": " << flag(options_.stopWhenExtinct)
      << ", \"strict\": " << flag(options_.strict)
      << ", \"checkpoint_every\": " << options_.checkpointEvery << ", \"sizes_at\": [";
  // sizesAt is written in the order the options hold it.
  for (std::size_t i = 0; i < options_.sizesAt.size(); ++i) {
    out << (i == 0 ? "" : ", ") << options_.sizesAt[i];
  }
  out << "], \"invasion_window\": " << options_.invasionWindow << "}";
  return out.str();
}

// [{"iteration": 0, "sizes": [1000000, 0]}, ...]: 17 significant digits read back as the very
// double; JSON has no infinity or NaN, which stand as null.
std::string RunManifest::sizesAtJson() const {
  std::string out = "[";
  for (std::size_t i = 0; i < sizesAt_.size(); ++i) {
    out += (i == 0 ? "" : ", ");
    out += "{\"iteration\": " + std::to_string(sizesAt_[i].iteration) + ", \"sizes\": [";
    const std::vector<double>& sizes = sizesAt_[i].sizes;
    for (std::size_t k = 0; k < sizes.size(); ++k) {
      out += (k == 0 ? "" : ", ");
      // An infinite or NaN size, which JSON cannot hold, is written as null and skips the
      // formatting below.
      if (!std::isfinite(sizes[k])) {
        out += "null";
        continue;
      }
      char text[32];
      // Without the locale's decimal separator, unlike printf.
      const auto written = std::to_chars(text, text + sizeof text, sizes[k],
                                         std::chars_format::general, 17);
      out.append(text, written.ptr);
    }
    out += "]}";
  }
  return out + "]";
}

// {"mutation": {"script_fired": 0, "script_refused": 0, "random_fired": 3, "random_refused": 1}, ...}
std::string RunManifest::eventsJson() const {
  std::ostringstream out;
  out << "{";
  const char* separator = "";
  // The event counts are written in the report's map order, with a comma only between entries; no
  // kinds give {}.
  for (const auto& [kind, count] : report_.eventCounts) {
    out << separator << quoted(kind) << ": {\"script_fired\": " << count.scriptFired
        << ", \"script_refused\": " << count.scriptRefused
        << ", \"random_fired\": " << count.randomFired
        << ", \"random_refused\": " << count.randomRefused << "}";
    separator = ", ";
  }
  out << "}";
  return out.str();
}

std::string RunManifest::seedJson() const {
  // An unseeded report gives a null seed and seed_from_script false.
  if (!report_.seeded) return "  \"seed\": null,\n  \"seed_from_script\": false,\n";
  return "  \"seed\": " + std::to_string(report_.seed) +
         ",\n  \"seed_from_script\": " + flag(report_.seedFromScript) + ",\n";
}

std::string RunManifest::outcomeJson() const {
  // Before finish() the report's outcome is ignored and the status is kNotRun's text.
  const RunReport::Outcome outcome = finished_ ? report_.outcome : RunReport::Outcome::kNotRun;
  std::string text = std::string("{\"status\": \"") + RunReport::statusText(outcome) + "\"";
  const bool interrupted = outcome == RunReport::Outcome::kInterrupted;
  // An interrupted run gives the iteration at which it was interrupted; every other outcome gives
  // the iteration count.
  text += ", \"iteration\": " + std::to_string(interrupted ? report_.interruptedAt : iterations_);
  // A failed run gives its failure text as the reason, a run stopped on a warning gives
  // describe(), and only the remaining outcomes other than completed or not run get a reason, with
  // "by" added when interrupted.
  if (outcome == RunReport::Outcome::kFailed) {
    text += ", \"line\": " + std::to_string(report_.failedLine) +
            ", \"reason\": " + quoted(report_.failure);
  } else if (outcome == RunReport::Outcome::kStoppedOnWarning) {
    text += ", \"line\": " + std::to_string(report_.failedLine) +
            ", \"reason\": " + quoted(report_.describe());
  } else if (outcome != RunReport::Outcome::kCompleted &&
             outcome != RunReport::Outcome::kNotRun) {
    if (interrupted) text += ", \"by\": " + quoted(report_.interruptedBy);
    text += ", \"reason\": " + quoted(report_.describe());
  }
  return text + "}";
}

// popSize.txt holds the state after the declarations (iteration 0), every iteration divisible
// by `every` and the last one; nothing is recorded without a complete declaration section.
std::string RunManifest::recordedJson() const {
  // The outcome counts only once the run has finished: before that the report's default outcome is
  // never tested, and last is null.
  const RunReport::Outcome outcome = report_.outcome;
  if (finished_ && (outcome == RunReport::Outcome::kNoDeclare ||
                    outcome == RunReport::Outcome::kNoEndDeclare)) {
    return "null";
  }
  return "{\"every\": " + std::to_string(options_.every) + ", \"first\": 0, \"last\": " +
         (finished_ ? std::to_string(iterations_) : "null") + "}";
}

bool RunManifest::write(const std::string& path) const {
  AtomicFile file(path);
  // The whole text is built before any of it goes into the atomic file; commit() decides whether
  // the file at `path` is replaced.
  file.stream() << json();
  return file.commit();
}

std::string RunManifest::quoted(const std::string& text) {
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // ASCII bytes go through appendEscaped; anything at 0x80 or above must start a valid UTF-8
    // sequence.
    if (c < 0x80) {
      appendEscaped(out, c);
      ++i;
      continue;
    }
    const std::size_t length = utf8SequenceLength(text, i);
    if (length == 0) {
      // Only the first bad byte is replaced and the scan goes on at the next one, so two stray
      // continuation bytes become two U+FFFD escapes.
      out += "\\ufffd";
      ++i;
    } else {
      // A valid sequence is copied whole, with no escaping.
      out.append(text, i, length);
      i += length;
    }
  }
  return out + "\"";
}

std::string RunManifest::utcNow() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
#if defined(_WIN32)
  // gmtime_s takes the result first and the time second, the opposite of gmtime_r.
  gmtime_s(&utc, &now);
#else
  gmtime_r(&now, &utc);
#endif
  char text[32];
  // The formatted time is 20 characters, well within the 32 of `text`.
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}
