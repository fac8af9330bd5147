#pragma once

// The machine-dependent part of the JNI headers for Windows builds (the host's JDK supplies jni.h
// only for its own platform): exports are __declspec(dllexport), native methods __stdcall, which
// names them undecorated on 64-bit Windows.
#define JNIEXPORT __declspec(dllexport)
#define JNIIMPORT __declspec(dllimport)
#define JNICALL __stdcall

typedef long jint;
typedef __int64 jlong;
typedef signed char jbyte;
