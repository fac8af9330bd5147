#pragma once

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "MicrocosmExport.h"

// A refused checkpoint: the message names what is wrong with it.
class MICROCOSM_EXPORT CheckpointError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The bytes of a checkpoint: a fixed header ("MICROCOSM-CHECKPOINT", the format version, the
// payload's length and its FNV-1a 64-bit checksum) and a payload of named sections, each a name,
// a length and the section's values. Numbers are stored with their exact bits (little-endian),
// so a restored run computes with the very values it stopped with. Each part of the run writes
// and reads its own section; a reader refuses a section it did not expect or one it does not
// read to its end.
class MICROCOSM_EXPORT CheckpointFile {
 public:
  // Version 2 added the run's conduct (strict mode, the keys already reported) and the
  // checkpoint interval; version 1 checkpoints are read without them. Version 3 added the
  // records' revivals, growth rates, pending invasion windows and sizes at chosen iterations;
  // older checkpoints go on without them (no sizes asked, the default window).
  static constexpr std::uint32_t kVersion = 3;
  static constexpr std::uint32_t kOldestVersion = 1;

  // 64-bit FNV-1a, for the checksum and the script's identity.
  static std::uint64_t hash(const std::string& bytes);

  // Checks of restored state that a checkpoint whose checksum fits may still break (edited, or
  // written by a faulty program): `what` has `expected` entries; `index` lies in 0 to `limit` - 1.
  // Both throw CheckpointError naming `what`.
  static void requireCount(std::size_t count, long expected, const std::string& what);
  static void requireSubstrate(long index, long limit, const std::string& what);

  class MICROCOSM_EXPORT Writer {
   public:
    void beginSection(const std::string& name);
    void endSection();
    template <typename T>
    void value(T v) {
      static_assert(std::is_arithmetic_v<T>, "numbers only");
      char bytes[sizeof(T)];
      std::memcpy(bytes, &v, sizeof(T));
      payload_.append(bytes, sizeof(T));
    }
    void text(const std::string& s);
    template <typename T>
    void list(const std::vector<T>& values) {
      value<std::uint64_t>(values.size());
      for (const T& v : values) value<T>(v);
    }
    void texts(const std::vector<std::string>& values);
    // The whole file: header and payload.
    std::string bytes() const;

   private:
    std::string payload_;
    std::size_t sectionStart_ = 0;
  };

  class MICROCOSM_EXPORT Reader {
   public:
    // Checks the header, the length and the checksum; throws CheckpointError naming the fault.
    explicit Reader(const std::string& fileBytes);
    void beginSection(const std::string& name);
    void endSection();
    template <typename T>
    T value() {
      static_assert(std::is_arithmetic_v<T>, "numbers only");
      T v;
      std::memcpy(&v, take(sizeof(T)), sizeof(T));
      return v;
    }
    std::string text();
    template <typename T>
    std::vector<T> list() {
      const std::size_t count = length(sizeof(T));
      std::vector<T> values;
      values.reserve(count);
      for (std::size_t i = 0; i < count; ++i) values.push_back(value<T>());
      return values;
    }
    std::vector<std::string> texts();
    std::uint32_t version() const { return version_; }
    // A count of items of at least `itemBytes` bytes each, refused when the rest cannot hold them.
    std::size_t length(std::size_t itemBytes);

   private:
    const char* take(std::size_t bytes);

    std::string payload_;
    std::size_t position_ = 0;
    std::size_t sectionEnd_ = 0;
    std::string section_;
    std::uint32_t version_ = kVersion;
  };
};
