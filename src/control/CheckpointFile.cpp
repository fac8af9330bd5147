/*
 * Writes and reads the checkpoint's binary format: a header of marker text, format version,
 * payload length and payload hash, then a payload of named sections. The Writer appends values to
 * its payload; beginSection writes the section's name and a zero length that endSection overwrites
 * once the section's size is known. The Reader checks the header, the length and the hash before
 * reading anything, then bounds every read by the current section's end. Sections must be read in
 * the order they were written. Numbers are stored with memcpy, so they are in the host's byte
 * order.
 */
#include "control/CheckpointFile.h"

namespace {

const std::string kMagic = "MICROCOSM-CHECKPOINT";
// The marker text (20 bytes), the 4-byte version, then the 8-byte payload length and 8-byte hash,
// at offsets 20 and 28.
constexpr std::size_t kHeaderBytes = 20 + 4 + 8 + 8;

template <typename T>
void put(std::string& out, T v) {
  char bytes[sizeof(T)];
  std::memcpy(bytes, &v, sizeof(T));
  out.append(bytes, sizeof(T));
}

template <typename T>
T get(const std::string& in, std::size_t at) {
  T v;
  std::memcpy(&v, in.data() + at, sizeof(T));
  return v;
}

}  // namespace

std::uint64_t CheckpointFile::hash(const std::string& bytes) {
  // Each byte is XORed in and then multiplied, so a changed or moved byte changes the result.
  std::uint64_t h = 14695981039346656037ull;
  for (unsigned char c : bytes) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
}

void CheckpointFile::requireCount(std::size_t count, long expected, const std::string& what) {
  // A negative `expected` is rejected before the cast, so it cannot wrap to a huge size and match
  // by accident.
  if (expected < 0 || count != static_cast<std::size_t>(expected)) {
    throw CheckpointError("its " + what + " has " + std::to_string(count) + " entries instead of " +
                          std::to_string(expected));
  }
}

void CheckpointFile::requireSubstrate(long index, long limit, const std::string& what) {
  if (index < 0 || index >= limit) {
    throw CheckpointError("its " + what + " names substrate " + std::to_string(index) + " of " +
                          std::to_string(limit));
  }
}

void CheckpointFile::Writer::beginSection(const std::string& name) {
  text(name);
  sectionStart_ = payload_.size();
  value<std::uint64_t>(0);  // the section's length, filled in by endSection
}

void CheckpointFile::Writer::endSection() {
  // The length leaves out the 8-byte length field itself: 24 bytes written after the placeholder
  // give 24.
  const std::uint64_t length = payload_.size() - sectionStart_ - sizeof(std::uint64_t);
  std::memcpy(&payload_[sectionStart_], &length, sizeof length);
}

void CheckpointFile::Writer::text(const std::string& s) {
  value<std::uint64_t>(s.size());
  payload_ += s;
}

void CheckpointFile::Writer::texts(const std::vector<std::string>& values) {
  value<std::uint64_t>(values.size());
  for (const std::string& s : values) text(s);
}

std::string CheckpointFile::Writer::bytes() const {
  std::string file = kMagic;
  put<std::uint32_t>(file, kVersion);
  put<std::uint64_t>(file, payload_.size());
  put<std::uint64_t>(file, hash(payload_));
  return file + payload_;
}

CheckpointFile::Reader::Reader(const std::string& fileBytes) {
  if (fileBytes.size() < kMagic.size() || fileBytes.compare(0, kMagic.size(), kMagic) != 0) {
    throw CheckpointError("it is not a microcosm checkpoint (or its header is cut short)");
  }
  if (fileBytes.size() < kHeaderBytes) throw CheckpointError("its header is cut short");
  const auto version = get<std::uint32_t>(fileBytes, kMagic.size());
  if (version < kOldestVersion || version > kVersion) {
    throw CheckpointError("it has format version " + std::to_string(version) +
                          "; this microcosm reads versions " + std::to_string(kOldestVersion) +
                          " to " + std::to_string(kVersion));
  }
  version_ = version;
  const auto length = get<std::uint64_t>(fileBytes, kMagic.size() + 4);
  const auto checksum = get<std::uint64_t>(fileBytes, kMagic.size() + 12);
  // The header check above keeps this subtraction from wrapping; a file longer or shorter than the
  // header plus the length is refused.
  if (fileBytes.size() - kHeaderBytes != length) {
    throw CheckpointError("it is " + std::to_string(fileBytes.size()) + " bytes long instead of " +
                          std::to_string(length + kHeaderBytes) + " (cut short or extended)");
  }
  payload_ = fileBytes.substr(kHeaderBytes);
  if (hash(payload_) != checksum) throw CheckpointError("its checksum does not match (corrupt)");
  // Until a section begins, reads are bounded by the end of the whole payload.
  sectionEnd_ = payload_.size();
}

void CheckpointFile::Reader::beginSection(const std::string& name) {
  // The name is read against the whole payload, not the previous section's end.
  sectionEnd_ = payload_.size();
  const std::string found = text();
  if (found != name) {
    throw CheckpointError("section \"" + found + "\" found where \"" + name + "\" belongs");
  }
  const auto length = value<std::uint64_t>();
  // Compared with what remains rather than position_ + length, so a huge length cannot overflow.
  if (length > payload_.size() - position_) throw CheckpointError("section " + name + " is cut short");
  section_ = name;
  sectionEnd_ = position_ + length;
}

void CheckpointFile::Reader::endSection() {
  if (position_ != sectionEnd_) {
    throw CheckpointError("section " + section_ + " holds more than this microcosm reads");
  }
  sectionEnd_ = payload_.size();
}

std::string CheckpointFile::Reader::text() {
  const std::size_t size = length(1);
  return std::string(take(size), size);
}

std::vector<std::string> CheckpointFile::Reader::texts() {
  // Each text costs at least its own 8-byte length, so 40 bytes left in a section allow at most 5
  // texts.
  const std::size_t count = length(sizeof(std::uint64_t));
  std::vector<std::string> values;
  values.reserve(count);
  for (std::size_t i = 0; i < count; ++i) values.push_back(text());
  return values;
}

std::size_t CheckpointFile::Reader::length(std::size_t itemBytes) {
  const auto count = value<std::uint64_t>();
  // Dividing rather than multiplying count by itemBytes means a forged count cannot overflow the
  // check.
  if (count > (sectionEnd_ - position_) / itemBytes) {
    throw CheckpointError("section " + section_ + " lists more items than it holds");
  }
  return static_cast<std::size_t>(count);
}

const char* CheckpointFile::Reader::take(std::size_t bytes) {
  if (bytes > sectionEnd_ - position_) {
    throw CheckpointError("section " + section_ + " is cut short");
  }
  const char* at = payload_.data() + position_;
  position_ += bytes;
  return at;
}
