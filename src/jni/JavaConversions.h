#pragma once

#include <jni.h>

#include <memory>
#include <string>
#include <vector>

#include "jni/JavaReferences.h"

// Conversions between the Java collections of the front end and the library's containers, for
// the length of one native call: the Java classes and methods are looked up once, when it is
// built. The lists made here are ArrayLists of initial capacity 1 filled with add, holding Float
// or Integer objects. Every conversion deletes its intermediate references as it goes; an error
// raised in Java unwinds as JavaExceptionPending.
class JavaConversions {
 public:
  using Table = std::vector<std::vector<double>>;

  explicit JavaConversions(JNIEnv* env);

  // A list of lists of numbers as a new table owned by the caller, one row per element.
  std::unique_ptr<Table> translateCapturedJtoC(jobject list) const;
  // The elements of a String[] as modified UTF-8 strings.
  std::vector<std::string> translateScript(jobjectArray script) const;

  LocalRef<jobject> makeArraylistFloat(const std::vector<float>& values) const;
  // Values are narrowed to float.
  LocalRef<jobject> make2DimArraylistFloat(const Table& values) const;
  LocalRef<jobject> make2DimArraylistInt(const std::vector<std::vector<int>>& values) const;
  LocalRef<jobject> make3DimArraylistFloat(
      const std::vector<std::vector<std::vector<float>>>& values) const;
  LocalRef<jobject> newArrayList() const;
  LocalRef<jobjectArray> makeStringArray(const std::vector<std::string>& texts) const;
  LocalRef<jfloatArray> makeFloatArray(const std::vector<float>& values) const;

  // One list of Float per recorded row of concentrations, in order.
  std::vector<GlobalRef> transformSubstrates(const std::vector<std::vector<float>>& rows) const;
  // One list of Float per time point, holding every population's size then. M, the number of
  // time points, is the length of the first series. A shorter series (a population that appeared
  // later) is padded with leading zeros, a longer one gives its last M values.
  std::vector<GlobalRef> transformPopSizes(const Table& series) const;

 private:
  // A new list holding `toJava(item)` for every item, each reference deleted once added.
  template <typename Item, typename ToJava>
  LocalRef<jobject> listOf(const std::vector<Item>& items, ToJava toJava) const;
  void add(jobject list, jobject element) const;
  LocalRef<jobject> newFloat(double value) const;
  LocalRef<jobject> newInteger(int value) const;
  std::vector<double> translateRow(jobject row, std::size_t rowIndex) const;
  // The element at `index` of a java.util.List, unwinding unless it is an instance of `type`.
  LocalRef<jobject> elementOf(jobject list, jint index, jclass type, const std::string& what) const;

  JNIEnv* env_;
  LocalRef<jclass> arrayListClass_;
  LocalRef<jclass> listClass_;
  LocalRef<jclass> numberClass_;
  LocalRef<jclass> floatClass_;
  LocalRef<jclass> integerClass_;
  LocalRef<jclass> stringClass_;
  jmethodID newArrayList_;
  jmethodID add_;
  jmethodID size_;
  jmethodID get_;
  jmethodID floatValue_;
  jmethodID newFloat_;
  jmethodID newInteger_;
};
