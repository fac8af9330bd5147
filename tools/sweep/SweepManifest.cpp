/*
 * Reads and writes the sweep's JSON record in DIR and tells whether a new invocation may resume
 * it. Writing is done by hand with quoted() and list(), so the layout is fixed, with one axis or
 * session per line. Reading goes through Boost's property tree. conflictWith() compares a manifest
 * read from DIR with one built for the current command line.
 */
#include "sweep/SweepManifest.h"

#include <cstdio>
#include <ctime>
#include <fstream>
#include <utility>
#include <sstream>
#include <stdexcept>

#include <boost/algorithm/string/join.hpp>
#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>

namespace {

using boost::property_tree::ptree;

std::string quoted(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// With asText false, items are written bare, as write() does for the seeds, so they appear as JSON
// numbers.
std::string list(const std::vector<std::string>& items, bool asText = true) {
  std::vector<std::string> shown;
  for (const std::string& item : items) shown.push_back(asText ? quoted(item) : item);
  return "[" + boost::algorithm::join(shown, ", ") + "]";
}

std::vector<std::string> texts(const ptree& tree, const std::string& path) {
  std::vector<std::string> values;
  if (const auto items = tree.get_child_optional(path)) {
    // A missing path yields an empty list rather than an error.
    for (const auto& item : *items) values.push_back(item.second.get_value<std::string>());
  }
  return values;
}

std::vector<SweepManifest::Axis> axesOf(const ptree& tree, const std::string& path) {
  std::vector<SweepManifest::Axis> axes;
  if (const auto items = tree.get_child_optional(path)) {
    for (const auto& axis : *items) {
      axes.push_back({axis.second.get("key", ""), texts(axis.second, "values")});
    }
  }
  return axes;
}

void writeAxes(std::ostream& json, const std::vector<SweepManifest::Axis>& axes) {
  json << "[";
  for (std::size_t i = 0; i < axes.size(); ++i) {
    json << (i == 0 ? "\n" : ",\n") << "    {\"key\": " << quoted(axes[i].key)
         << ", \"values\": " << list(axes[i].values) << "}";
  }
  // An empty list stays "[]"; otherwise the closing bracket goes on its own indented line.
  json << (axes.empty() ? "" : "\n  ") << "]";
}

}  // namespace

std::string SweepManifest::timeNow() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

std::optional<SweepManifest> SweepManifest::read(const std::filesystem::path& directory) {
  std::ifstream in((directory / kFileName).string());
  // A missing or unopenable file means DIR has no earlier sweep; only a file that fails to parse
  // is an error.
  if (!in) return std::nullopt;
  ptree tree;
  try {
    boost::property_tree::read_json(in, tree);
  } catch (const boost::property_tree::json_parser_error& error) {
    throw std::runtime_error((directory / kFileName).string() + " cannot be read: " +
                             error.message());
  }
  SweepManifest manifest;
  // Fields absent from the file take the defaults given here: empty text, empty lists, and one
  // rank per session.
  manifest.version = tree.get("version", "");
  manifest.commandLine = texts(tree, "command_line");
  manifest.script = tree.get("script", "");
  manifest.runner = tree.get("runner", "");
  manifest.runnerOptions = texts(tree, "runner_options");
  manifest.seeds = texts(tree, "seeds");
  manifest.axes = axesOf(tree, "axes");
  manifest.cases = axesOf(tree, "cases");
  if (const auto sessions = std::as_const(tree).get_child_optional("sessions")) {
    for (const auto& session : *sessions) {
      manifest.sessions.push_back({session.second.get("started", ""),
                                   session.second.get("ranks", 1), texts(session.second, "hosts")});
    }
  }
  return manifest;
}

void SweepManifest::write(const std::filesystem::path& directory) const {
  std::ostringstream json;
  json << "{\n  \"format\": 1,\n  \"program\": \"microcosm-sweep\",\n  \"version\": "
       << quoted(version) << ",\n  \"command_line\": " << list(commandLine)
       << ",\n  \"script\": " << quoted(script) << ",\n  \"runner\": " << quoted(runner)
       << ",\n  \"runner_options\": " << list(runnerOptions) << ",\n  \"axes\": ";
  writeAxes(json, axes);
  // The cases entry is left out when there are none; read() then gives an empty list, so a round
  // trip keeps it empty.
  if (!cases.empty()) {
    json << ",\n  \"cases\": ";
    writeAxes(json, cases);
  }
  json << ",\n  \"seeds\": " << list(seeds, false) << ",\n  \"sessions\": [";
  for (std::size_t i = 0; i < sessions.size(); ++i) {
    json << (i == 0 ? "\n" : ",\n") << "    {\"started\": " << quoted(sessions[i].started)
         << ", \"ranks\": " << sessions[i].ranks << ", \"hosts\": " << list(sessions[i].hosts)
         << "}";
  }
  json << (sessions.empty() ? "" : "\n  ") << "]\n}\n";
  // The text goes whole into sweep.json.tmp and is then renamed over sweep.json, so the old file
  // stays intact until the new one is complete.
  const std::filesystem::path temporary = directory / (std::string(kFileName) + ".tmp");
  {
    std::ofstream out(temporary.string(), std::ios::trunc);
    out << json.str();
    // The flush is checked inside this scope, so a failed write throws before the rename.
    if (!out.flush()) throw std::runtime_error("cannot write " + temporary.string());
  }
  std::filesystem::rename(temporary, directory / kFileName);
}

std::string SweepManifest::conflictWith(const SweepManifest& now) const {
  // Only the version and the runner options are compared, in that order, and the first difference
  // is the reason returned; script, axes and seeds are not compared here.
  if (version != now.version) {
    return "the sweep in this folder ran with microcosm-sweep " + version + ", this is " +
           now.version;
  }
  if (runnerOptions != now.runnerOptions) {
    return "the sweep in this folder ran its runs with the options " + list(runnerOptions) +
           ", now " + list(now.runnerOptions);
  }
  return "";
}
