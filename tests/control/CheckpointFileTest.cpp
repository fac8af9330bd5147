/*
 * Writes one section with CheckpointFile's writer and reads it back with the reader. Reading a
 * wrong section name, closing a section before all its items are read, or reading past what was
 * written must throw CheckpointError.
 */
#include "control/CheckpointFile.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Packs the awkward cases into one section: negative zero, a float NaN, a double near underflow,
// and texts with an empty one and one with a newline inside. The tests below read the items in
// this order.
std::string oneSection() {
  CheckpointFile::Writer out;
  out.beginSection("numbers");
  out.value(-0.0);
  out.value(std::numeric_limits<float>::quiet_NaN());
  out.list(std::vector<double>{1e-300, 3.5});
  out.texts({"a", "", "line\nwith end"});
  out.endSection();
  return out.bytes();
}

// Values come back with their exact bits, texts with every byte.
TEST(CheckpointFile, ValuesComeBackExactly) {
  CheckpointFile::Reader in(oneSection());
  in.beginSection("numbers");
  const double zero = in.value<double>();
  EXPECT_TRUE(zero == 0.0 && std::signbit(zero));
  EXPECT_TRUE(std::isnan(in.value<float>()));
  EXPECT_EQ(in.list<double>(), (std::vector<double>{1e-300, 3.5}));
  EXPECT_EQ(in.texts(), (std::vector<std::string>{"a", "", "line\nwith end"}));
  in.endSection();
}

TEST(CheckpointFile, SectionsAreReadByNameAndToTheirEnd) {
  CheckpointFile::Reader other(oneSection());
  // The only section written is named numbers.
  EXPECT_THROW(other.beginSection("history"), CheckpointError);
  CheckpointFile::Reader partly(oneSection());
  partly.beginSection("numbers");
  partly.value<double>();
  // Only one of the section's items has been read, so closing the section must throw.
  EXPECT_THROW(partly.endSection(), CheckpointError);
  CheckpointFile::Reader beyond(oneSection());
  beyond.beginSection("numbers");
  for (int i = 0; i < 4; ++i) beyond.value<double>();
  EXPECT_THROW(beyond.list<double>(), CheckpointError);
}

}  // namespace
