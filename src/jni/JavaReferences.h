#pragma once

#include <jni.h>

#include <string>
#include <utility>

// Thrown inside a native call when a Java exception is pending. The call unwinds to its export,
// giving back every reference on the way, and returns; the JVM then raises the exception in the
// Java caller.
struct JavaExceptionPending {};

// Unwinds when the JNI call just made left a Java exception pending.
inline void checkJava(JNIEnv* env) {
  if (env->ExceptionCheck()) throw JavaExceptionPending{};
}

// The value of the JNI call just made, once it is known that the call raised nothing.
template <typename T>
T checked(JNIEnv* env, T value) {
  checkJava(env);
  return value;
}

// Makes a new Java exception of class `className` (JNI form) pending, without unwinding.
inline void raiseJava(JNIEnv* env, const char* className, const std::string& message) {
  jclass type = env->FindClass(className);
  if (type == nullptr) return;  // FindClass left its own error pending
  env->ThrowNew(type, message.c_str());
  env->DeleteLocalRef(type);
}

[[noreturn]] inline void throwJava(JNIEnv* env, const char* className, const std::string& message) {
  raiseJava(env, className, message);
  throw JavaExceptionPending{};
}

// Owns one JNI reference and deletes it when it goes out of scope, so that every path out of a
// native call gives back what it made, and a loop holds only what its current step uses.
template <typename T, bool global>
class JavaRef {
 public:
  JavaRef() = default;
  // Takes the result of the JNI call just made; unwinds, deleting it, when the call raised.
  JavaRef(JNIEnv* env, T ref) : env_(env), ref_(ref) {
    if (env->ExceptionCheck()) {
      reset();
      throw JavaExceptionPending{};
    }
  }
  JavaRef(JavaRef&& other) noexcept : env_(other.env_), ref_(std::exchange(other.ref_, nullptr)) {}
  JavaRef& operator=(JavaRef&& other) noexcept {
    if (this != &other) {
      reset();
      env_ = other.env_;
      ref_ = std::exchange(other.ref_, nullptr);
    }
    return *this;
  }
  JavaRef(const JavaRef&) = delete;
  JavaRef& operator=(const JavaRef&) = delete;
  ~JavaRef() { reset(); }

  T get() const { return ref_; }
  explicit operator bool() const { return ref_ != nullptr; }
  // Hands the reference over, to be returned to the JVM.
  T release() { return std::exchange(ref_, nullptr); }
  void reset() {
    if (ref_ == nullptr) return;
    if constexpr (global) {
      env_->DeleteGlobalRef(ref_);
    } else {
      env_->DeleteLocalRef(ref_);
    }
    ref_ = nullptr;
  }

 private:
  JNIEnv* env_ = nullptr;
  T ref_ = nullptr;
};

template <typename T>
using LocalRef = JavaRef<T, false>;

// For results that must outlive many JNI calls: under -Xcheck:jni every JNI call counts all live
// local references, so thousands of them held at once make a long run crawl; global ones are not
// counted.
using GlobalRef = JavaRef<jobject, true>;

// The global counterpart of `local`, which is deleted.
inline GlobalRef makeGlobal(JNIEnv* env, LocalRef<jobject> local) {
  GlobalRef global(env, env->NewGlobalRef(local.get()));
  if (!global) throwJava(env, "java/lang/OutOfMemoryError", "no room for a JNI global reference");
  return global;
}
