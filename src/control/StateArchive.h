#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "MicrocosmExport.h"
#include "control/CheckpointFile.h"

// Carries a run's state both ways through one function per part of the run: the same calls
// write the values when a checkpoint is saved and read them back into the same variables when
// it is restored, so a field cannot be written and forgotten, or read in another order. A part
// checks what it restored with `restoring()` right after its values are in place.
//
//   void carry(StateArchive& archive, Vessel& vessel) {
//     archive.value(vessel.flow);
//     archive.list(vessel.inflow);
//     if (archive.restoring()) checkVessel(vessel);
//   }
class MICROCOSM_EXPORT StateArchive {
 public:
  explicit StateArchive(CheckpointFile::Writer& out) : out_(&out) {}
  explicit StateArchive(CheckpointFile::Reader& in) : in_(&in) {}

  bool restoring() const { return in_ != nullptr; }
  // The format version of the checkpoint restored, or the one written.
  std::uint32_t version() const { return in_ ? in_->version() : CheckpointFile::kVersion; }

  // A named section: its values, then a check that a restored section was read to its end.
  template <typename Body>
  void section(const std::string& name, Body body) {
    if (in_) {
      in_->beginSection(name);
    } else {
      out_->beginSection(name);
    }
    body();
    if (in_) {
      in_->endSection();
    } else {
      out_->endSection();
    }
  }

  // A number kept as `Stored` (an int as std::int32_t, a long as std::int64_t, a bool as
  // std::uint8_t), so that the bytes do not depend on the platform's type sizes.
  // A restored integer that `T` cannot hold (a 64-bit count where long has 32 bits) is refused
  // rather than wrapped.
  template <typename Stored, typename T>
  void valueAs(T& v) {
    static_assert(std::is_arithmetic_v<Stored> && std::is_arithmetic_v<T>, "numbers only");
    if (!in_) {
      out_->value<Stored>(static_cast<Stored>(v));
      return;
    }
    const Stored stored = in_->value<Stored>();
    if constexpr (std::is_integral_v<Stored> && std::is_integral_v<T>) {
      if (!fits<T>(stored)) throw CheckpointError("it holds a number out of its range");
    }
    v = static_cast<T>(stored);
  }
  void value(float& v) { valueAs<float>(v); }
  void value(double& v) { valueAs<double>(v); }
  void value(std::int32_t& v) { valueAs<std::int32_t>(v); }
  void value(std::uint32_t& v) { valueAs<std::uint32_t>(v); }
  void value(std::int64_t& v) { valueAs<std::int64_t>(v); }
  void value(std::uint64_t& v) { valueAs<std::uint64_t>(v); }
  void flag(bool& v) {
    if (in_) {
      v = in_->value<std::uint8_t>() != 0;
    } else {
      out_->value<std::uint8_t>(v ? 1 : 0);
    }
  }
  void text(std::string& s);
  void texts(std::vector<std::string>& values);

  template <typename Stored, typename T>
  void listAs(std::vector<T>& values) {
    if (in_) {
      const std::vector<Stored> stored = in_->list<Stored>();
      if constexpr (std::is_integral_v<Stored> && !std::is_same_v<Stored, T>) {
        for (const Stored item : stored) {
          if (!fits<T>(item)) throw CheckpointError("it holds a number out of its range");
        }
      }
      values.assign(stored.begin(), stored.end());
    } else {
      out_->list(std::vector<Stored>(values.begin(), values.end()));
    }
  }
  template <typename T>
  void list(std::vector<T>& values) {
    listAs<T>(values);
  }

  // A count, then `each(item)` for every item; restored items start default-constructed. A
  // restored count is refused unless the rest of the section can hold that many items of at
  // least `itemBytes` bytes each.
  template <typename T, typename Each>
  void items(std::vector<T>& values, std::size_t itemBytes, Each each) {
    std::size_t count = values.size();
    this->count(count, itemBytes);
    if (in_) {
      values.clear();
      values.reserve(count);
      for (std::size_t i = 0; i < count; ++i) each(values.emplace_back());
    } else {
      for (T& item : values) each(item);
    }
  }

  // A count, then `each(key, value)` for every entry, in key order.
  template <typename K, typename V, typename Each>
  void entries(std::map<K, V>& map, std::size_t entryBytes, Each each) {
    std::size_t count = map.size();
    this->count(count, entryBytes);
    if (in_) {
      map.clear();
      for (std::size_t i = 0; i < count; ++i) {
        K key{};
        V value{};
        each(key, value);
        map[key] = value;
      }
    } else {
      for (auto& [key, value] : map) {
        K copy = key;
        each(copy, value);
      }
    }
  }

  // A presence flag and the value (a default value when absent).
  template <typename Stored, typename T>
  void optionalAs(std::optional<T>& v) {
    bool present = v.has_value();
    flag(present);
    T value = v.value_or(T{});
    valueAs<Stored>(value);
    if (in_) v = present ? std::optional<T>(value) : std::nullopt;
  }

  // The count of a list carried item by item.
  void count(std::size_t& count, std::size_t itemBytes);

 private:
  template <typename T, typename Stored>
  static bool fits(Stored stored) {
    if constexpr (std::is_same_v<T, bool>) {
      return stored == 0 || stored == 1;
    } else {
      const T narrowed = static_cast<T>(stored);
      if (static_cast<Stored>(narrowed) != stored) return false;
      if constexpr (std::is_signed_v<T> == std::is_signed_v<Stored>) {
        return true;
      } else if constexpr (std::is_signed_v<T>) {
        return narrowed >= 0;
      } else {
        return stored >= 0;
      }
    }
  }

  CheckpointFile::Writer* out_ = nullptr;
  CheckpointFile::Reader* in_ = nullptr;
};
