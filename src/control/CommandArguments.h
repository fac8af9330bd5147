#pragma once

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "control/ScriptNumber.h"

// The value of one command line, read by the command: "KEY: value" pieces separated by ';'
// (upper-cased and trimmed, in order; a piece without ':' is its own key and value), or parts
// split at other separators. Every warning names the script line and the command, as
// "Warning! Script line N: COMMAND: ...". A refusal ends with "(command ignored)" and only the
// first problem found is said, as the reason the whole command is ignored. A value that is given
// but cannot be read refuses the command: a misread value must never change the model.
class CommandArguments {
 public:
  using Piece = std::pair<std::string, std::string>;

  CommandArguments(const char* command, unsigned int line, std::string value);

  const std::vector<Piece>& pieces() const { return pieces_; }
  // The value as written, split at any of `separators` (runs of separators count as one).
  std::vector<std::string> split(const char* separators) const;
  // Every value of the keys, in order; the value of the last piece named `key` ("" if none).
  std::vector<std::string> values(std::initializer_list<const char*> keys) const;
  std::string last(const char* key) const;

  // Reads `text` into `value`. A number that is not finite or cannot be read refuses the command
  // (naming `what`) and leaves `value` as it was. True when `value` was read.
  template <typename Number>
  bool readNumber(const std::string& what, const std::string& text, Number& value) {
    if (ScriptNumber::isNonFinite(text)) {
      refuse(what + " is not finite");
      return false;
    }
    if (parse(text, value)) return true;
    refuse("cannot read " + what + " from \"" + trimmed(text) + "\"");
    return false;
  }
  // Every value of the keys, in order; true when one of them was read, and a value that cannot
  // be read refuses the command. The first key names the value in messages; the others are its
  // aliases.
  template <typename Number>
  bool read(std::initializer_list<const char*> keys, Number& value) {
    bool readable = false;
    for (const std::string& text : values(keys)) {
      readable = readNumber(*keys.begin(), text, value) || readable;
    }
    return readable;
  }
  // As read, but a missing or unreadable value refuses the command.
  template <typename Number>
  void require(std::initializer_list<const char*> keys, Number& value) {
    requirePresent(keys);
    const std::string name = *keys.begin();
    bool readable = false;
    for (const std::string& text : values(keys)) {
      if (ScriptNumber::isNonFinite(text)) {
        refuse(name + " is not finite");
      } else {
        readable = parse(text, value) || readable;
      }
    }
    if (!readable) refuse(name + " unreadable");
  }
  void requirePresent(std::initializer_list<const char*> keys);

  void warn(const std::string& text) const;
  void refuse(const std::string& reason);
  bool refused() const { return refused_; }
  // The reason the command was refused for ("" when it was not).
  const std::string& refusal() const { return refusal_; }

 private:
  static bool parse(const std::string& text, int& value) { return ScriptNumber::readInt(text, value); }
  static bool parse(const std::string& text, float& value) {
    return ScriptNumber::readFloat(text, value);
  }
  static bool parse(const std::string& text, double& value) {
    return ScriptNumber::readDouble(text, value);
  }
  static std::string trimmed(const std::string& text);

  const char* command_;
  unsigned int line_;
  std::string value_;
  std::vector<Piece> pieces_;
  bool refused_ = false;
  std::string refusal_;
};
