/*
 * Moves data across JNI between Java collections and C++ containers. The translate calls read
 * java.util.List and String[] inputs into vectors. The make and transform calls build ArrayLists
 * and String and float arrays, using the class and method IDs the constructor looked up. Every JNI
 * result passes through LocalRef, checked or checkJava, so a pending Java exception unwinds as
 * JavaExceptionPending and each reference is deleted as its scope ends.
 */
#include "jni/JavaConversions.h"

namespace {

constexpr char kIllegalArgument[] = "java/lang/IllegalArgumentException";

LocalRef<jclass> findClass(JNIEnv* env, const char* name) {
  return LocalRef<jclass>(env, env->FindClass(name));
}

jmethodID findMethod(JNIEnv* env, const LocalRef<jclass>& type, const char* name,
                     const char* signature) {
  // GetMethodID leaves NoSuchMethodError pending on a wrong name or signature, and checked unwinds
  // before the null ID could be used.
  return checked(env, env->GetMethodID(type.get(), name, signature));
}

}  // namespace

// Members are initialised in their declaration order in the header, which puts each class before
// the method IDs looked up in it. If a lookup unwinds, the classes already found are deleted by
// their destructors.
JavaConversions::JavaConversions(JNIEnv* env)
    : env_(env),
      arrayListClass_(findClass(env, "java/util/ArrayList")),
      listClass_(findClass(env, "java/util/List")),
      numberClass_(findClass(env, "java/lang/Number")),
      floatClass_(findClass(env, "java/lang/Float")),
      integerClass_(findClass(env, "java/lang/Integer")),
      stringClass_(findClass(env, "java/lang/String")),
      newArrayList_(findMethod(env, arrayListClass_, "<init>", "(I)V")),
      add_(findMethod(env, arrayListClass_, "add", "(Ljava/lang/Object;)Z")),
      size_(findMethod(env, listClass_, "size", "()I")),
      get_(findMethod(env, listClass_, "get", "(I)Ljava/lang/Object;")),
      floatValue_(findMethod(env, numberClass_, "floatValue", "()F")),
      newFloat_(findMethod(env, floatClass_, "<init>", "(F)V")),
      newInteger_(findMethod(env, integerClass_, "<init>", "(I)V")) {}

// The rows and values are read through List and Number, so that any list of numbers a front end
// hands over is accepted; anything else would make the JNI calls undefined.
std::unique_ptr<JavaConversions::Table> JavaConversions::translateCapturedJtoC(jobject list) const {
  auto table = std::make_unique<Table>();
  const jint rows = checked(env_, env_->CallIntMethod(list, size_));
  for (jint i = 0; i < rows; ++i) {
    // A null row fails the same check as a row of another type, so both give e.g. "substrate state
    // list: row 2 is not a list".
    const LocalRef<jobject> row =
        elementOf(list, i, listClass_.get(), "row " + std::to_string(i) + " is not a list");
    // The row is deleted at the end of each step, so only one row reference is live while the
    // table fills.
    table->push_back(translateRow(row.get(), i));
  }
  return table;
}

std::vector<double> JavaConversions::translateRow(jobject row, std::size_t rowIndex) const {
  std::vector<double> values;
  const jint count = checked(env_, env_->CallIntMethod(row, size_));
  for (jint j = 0; j < count; ++j) {
    const LocalRef<jobject> number = elementOf(
        row, j, numberClass_.get(),
        "value " + std::to_string(j) + " of row " + std::to_string(rowIndex) + " is not a number");
    // The value passes through float precision: a Double 0.1 arrives as the float nearest 0.1
    // widened to double, not as the double 0.1.
    values.push_back(checked(env_, env_->CallFloatMethod(number.get(), floatValue_)));
  }
  return values;
}

LocalRef<jobject> JavaConversions::elementOf(jobject list, jint index, jclass type,
                                             const std::string& what) const {
  LocalRef<jobject> element(env_, env_->CallObjectMethod(list, get_, index));
  if (!element || !env_->IsInstanceOf(element.get(), type)) {
    // throwJava never returns, and element is deleted by its destructor as the call unwinds.
    throwJava(env_, kIllegalArgument, "substrate state list: " + what);
  }
  return element;
}

std::vector<std::string> JavaConversions::translateScript(jobjectArray script) const {
  std::vector<std::string> lines;
  const jsize count = env_->GetArrayLength(script);
  for (jsize i = 0; i < count; ++i) {
    const LocalRef<jstring> line(env_,
                                 static_cast<jstring>(env_->GetObjectArrayElement(script, i)));
    // A null element leaves no exception pending, so it needs this explicit check.
    if (!line) throwJava(env_, kIllegalArgument, "script line " + std::to_string(i) + " is null");
    const char* text = env_->GetStringUTFChars(line.get(), nullptr);
    if (text == nullptr) throw JavaExceptionPending{};  // OutOfMemoryError is pending
    // The text is copied into the string before the JNI buffer is released.
    lines.emplace_back(text);
    env_->ReleaseStringUTFChars(line.get(), text);
  }
  return lines;
}

template <typename Item, typename ToJava>
LocalRef<jobject> JavaConversions::listOf(const std::vector<Item>& items, ToJava toJava) const {
  LocalRef<jobject> list = newArrayList();
  // For nested lists, an inner list is fully built before it is added, so only one reference per
  // nesting level is live.
  for (const Item& item : items) add(list.get(), toJava(item).get());
  return list;
}

LocalRef<jobject> JavaConversions::newArrayList() const {
  return LocalRef<jobject>(env_, env_->NewObject(arrayListClass_.get(), newArrayList_, jint{1}));
}

void JavaConversions::add(jobject list, jobject element) const {
  env_->CallBooleanMethod(list, add_, element);
  checkJava(env_);
}

LocalRef<jobject> JavaConversions::newFloat(double value) const {
  return LocalRef<jobject>(
      env_, env_->NewObject(floatClass_.get(), newFloat_, static_cast<jfloat>(value)));
}

LocalRef<jobject> JavaConversions::newInteger(int value) const {
  return LocalRef<jobject>(env_, env_->NewObject(integerClass_.get(), newInteger_, jint{value}));
}

LocalRef<jobject> JavaConversions::makeArraylistFloat(const std::vector<float>& values) const {
  // The float widens exactly to double for newFloat and narrows back, so values are kept
  // unchanged.
  return listOf(values, [this](float value) { return newFloat(value); });
}

LocalRef<jobject> JavaConversions::make2DimArraylistFloat(const Table& values) const {
  return listOf(values, [this](const std::vector<double>& row) {
    return listOf(row, [this](double value) { return newFloat(value); });
  });
}

LocalRef<jobject> JavaConversions::make2DimArraylistInt(
    const std::vector<std::vector<int>>& values) const {
  return listOf(values, [this](const std::vector<int>& row) {
    return listOf(row, [this](int value) { return newInteger(value); });
  });
}

LocalRef<jobject> JavaConversions::make3DimArraylistFloat(
    const std::vector<std::vector<std::vector<float>>>& values) const {
  return listOf(values, [this](const std::vector<std::vector<float>>& rows) {
    return listOf(rows, [this](const std::vector<float>& row) { return makeArraylistFloat(row); });
  });
}

LocalRef<jobjectArray> JavaConversions::makeStringArray(
    const std::vector<std::string>& texts) const {
  LocalRef<jobjectArray> array(
      env_, env_->NewObjectArray(static_cast<jsize>(texts.size()), stringClass_.get(), nullptr));
  for (std::size_t i = 0; i < texts.size(); ++i) {
    const LocalRef<jstring> text(env_, env_->NewStringUTF(texts[i].c_str()));
    // The array keeps the element, and text is deleted at the end of the step.
    env_->SetObjectArrayElement(array.get(), static_cast<jsize>(i), text.get());
    checkJava(env_);
  }
  return array;
}

LocalRef<jfloatArray> JavaConversions::makeFloatArray(const std::vector<float>& values) const {
  const jsize length = static_cast<jsize>(values.size());
  LocalRef<jfloatArray> array(env_, env_->NewFloatArray(length));
  env_->SetFloatArrayRegion(array.get(), 0, length, values.data());
  checkJava(env_);
  return array;
}

std::vector<GlobalRef> JavaConversions::transformSubstrates(
    const std::vector<std::vector<float>>& rows) const {
  std::vector<GlobalRef> lists;
  lists.reserve(rows.size());
  for (const std::vector<float>& row : rows) {
    // makeGlobal deletes the local list, so local references stay few however many rows there are.
    // If a later row unwinds, the vector deletes the GlobalRefs already made.
    lists.push_back(makeGlobal(env_, makeArraylistFloat(row)));
  }
  return lists;
}

// Built one time point at a time, so that only one list is being filled at any moment.
std::vector<GlobalRef> JavaConversions::transformPopSizes(const Table& series) const {
  // With no series there are no time points, and the result is empty.
  const long timePoints = series.empty() ? 0 : static_cast<long>(series[0].size());
  std::vector<GlobalRef> lists;
  lists.reserve(static_cast<std::size_t>(timePoints));
  for (long j = 0; j < timePoints; ++j) {
    LocalRef<jobject> list = newArrayList();
    for (const std::vector<double>& sizes : series) {
      const long missing = timePoints - static_cast<long>(sizes.size());
      // Example with M = 3: a series of length 1 has missing 2 and gives 0, 0, sizes[0]; one of
      // length 5 has missing -2 and gives sizes[2], sizes[3], sizes[4].
      add(list.get(), newFloat(j < missing ? 0.0 : sizes[j - missing]).get());
    }
    // The list is made global before the next time point, so one local list is alive at a time.
    lists.push_back(makeGlobal(env_, std::move(list)));
  }
  return lists;
}
