// The native methods of dataAdapting.JNIstarter. No C++ exception leaves them: a Java exception
// raised on the way stays pending and returns with the call, and an error that ends a run
// becomes a java.lang.RuntimeException carrying the error's text.
#include <jni.h>

#include <clocale>
#include <exception>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "control/MiraProcessorTextOut.h"
#include "control/Settings.h"
#include "jni/JavaConversions.h"
#include "jni/JavaReferences.h"
#include "populations/PolymorphPopulation.h"
#include "strategies/PluginLibrary.h"

namespace {

constexpr char kIllegalArgument[] = "java/lang/IllegalArgumentException";

// The call of setInitialData holds about 30 local references at once; a native method may count
// on 16 without asking.
constexpr jint kLocalReferencesAtOnce = 64;

// setInitialData(long, float, float, ArrayList, String[], String[], five float[], four ArrayList)
constexpr char kSetInitialDataSignature[] =
    "(JFFLjava/util/ArrayList;[Ljava/lang/String;[Ljava/lang/String;[F[F[F[F[F"
    "Ljava/util/ArrayList;Ljava/util/ArrayList;Ljava/util/ArrayList;Ljava/util/ArrayList;)V";
constexpr char kAddDataSignature[] =
    "(Ljava/util/ArrayList;Ljava/util/ArrayList;Ljava/util/ArrayList;)V";

// The Java members a run calls back, all resolved before the run, so that a front end lacking
// one fails before anything runs.
struct FrontEnd {
  FrontEnd(JNIEnv* env, jclass starter)
      : numberOfCores(checked(env, env->GetStaticFieldID(starter, "numberOfCores", "I"))),
        setNsCaptured(staticSetter(env, starter, "setNsCaptured")),
        setSsCaptured(staticSetter(env, starter, "setSsCaptured")),
        setSsSynthesized(staticSetter(env, starter, "setSsSynthesized")),
        bagClass(env, env->FindClass("dataAdapting/PostJNIbag")),
        getInstance(checked(env, env->GetStaticMethodID(bagClass.get(), "getInstance",
                                                        "()LdataAdapting/PostJNIbag;"))),
        setInitialData(checked(
            env, env->GetMethodID(bagClass.get(), "setInitialData", kSetInitialDataSignature))),
        addData(checked(env, env->GetMethodID(bagClass.get(), "addData", kAddDataSignature))) {}

  static jmethodID staticSetter(JNIEnv* env, jclass starter, const char* name) {
    return checked(env, env->GetStaticMethodID(starter, name, "(Ljava/util/ArrayList;)V"));
  }

  jfieldID numberOfCores;
  jmethodID setNsCaptured;
  jmethodID setSsCaptured;
  jmethodID setSsSynthesized;
  LocalRef<jclass> bagClass;
  jmethodID getInstance;
  jmethodID setInitialData;
  jmethodID addData;
};

// The carried-over substrate state of the populations; all three null when none is given.
struct CarriedState {
  std::unique_ptr<JavaConversions::Table> nsCaptured;
  std::unique_ptr<JavaConversions::Table> ssCaptured;
  std::unique_ptr<JavaConversions::Table> synthesized;
};

// What setInitialData receives about the populations, in set order.
struct PopulationDescription {
  std::vector<std::string> increaserNames;
  std::vector<std::string> synthesisNames;
  std::vector<float> deathRates;
  std::vector<float> flows;
  std::vector<float> nsCapacities;
  std::vector<float> ssCapacities;
  std::vector<float> productivities;
  // Per gene: all N genes, then all S genes, then all P genes, each group in genome order.
  std::vector<std::vector<int>> geneSubstrates;
  std::vector<std::vector<int>> geneTypes;
  std::vector<std::vector<std::vector<float>>> alleleValues;
  std::vector<std::vector<std::vector<float>>> alleleConcentrations;
};

// Runs the body of a native method; whatever it throws ends up as the Java exception pending
// when the method returns.
template <typename Body>
void guarded(JNIEnv* env, Body body) {
  try {
    body();
  } catch (const JavaExceptionPending&) {
  } catch (const std::exception& error) {
    if (!env->ExceptionCheck()) raiseJava(env, "java/lang/RuntimeException", error.what());
  } catch (...) {
    if (!env->ExceptionCheck()) raiseJava(env, "java/lang/RuntimeException", "unknown error");
  }
}

// Script numbers are read with the C library's formatted input, which follows the numeric
// locale; a JVM started in a locale with a decimal comma would misread them.
void useDotDecimalPoint() {
#ifndef _WIN32
  if (std::setlocale(LC_NUMERIC, "C") == nullptr &&
      std::setlocale(LC_NUMERIC, "POSIX") == nullptr) {
    std::cerr << "BAD LOCALE\n";
  }
#endif
}

CarriedState readCarriedState(JNIEnv* env, const JavaConversions& java, jobject nsState,
                              jobject ssState, jobject synthState) {
  if (nsState == nullptr) return {};
  if (ssState == nullptr || synthState == nullptr) {
    throwJava(env, kIllegalArgument,
              "ssState and synthState must not be null when nsState is given");
  }
  return {java.translateCapturedJtoC(nsState), java.translateCapturedJtoC(ssState),
          java.translateCapturedJtoC(synthState)};
}

void callStatic(JNIEnv* env, jclass type, jmethodID method, const LocalRef<jobject>& argument) {
  env->CallStaticVoidMethod(type, method, argument.get());
  checkJava(env);
}

void sendFinalState(JNIEnv* env, jclass starter, const FrontEnd& frontEnd,
                    const JavaConversions& java, const std::vector<PolymorphPopulation*>& all) {
  JavaConversions::Table nsCaptured;
  JavaConversions::Table ssCaptured;
  JavaConversions::Table synthesized;
  for (const PolymorphPopulation* population : all) {
    nsCaptured.push_back(population->getNSCaptured());
    ssCaptured.push_back(population->getSSCaptured());
    synthesized.push_back(population->synthesized);
  }
  callStatic(env, starter, frontEnd.setNsCaptured, java.make2DimArraylistFloat(nsCaptured));
  callStatic(env, starter, frontEnd.setSsCaptured, java.make2DimArraylistFloat(ssCaptured));
  callStatic(env, starter, frontEnd.setSsSynthesized, java.make2DimArraylistFloat(synthesized));
}

void describeGenes(const std::vector<GeneticSpectrumVector>& genes, GeneType type,
                   PopulationDescription& description) {
  for (const GeneticSpectrumVector& gene : genes) {
    description.geneSubstrates.back().push_back(gene.subNum + 1);
    description.geneTypes.back().push_back(type);
    description.alleleValues.back().push_back(gene.alleleValues);
    description.alleleConcentrations.back().push_back(gene.alleleConcentrations);
  }
}

PopulationDescription describe(const std::vector<PolymorphPopulation*>& all) {
  PopulationDescription description;
  for (const PolymorphPopulation* population : all) {
    description.increaserNames.push_back(population->increaserName);
    description.synthesisNames.push_back(population->synthesisStrategyName);
    description.deathRates.push_back(population->deathRate);
    description.flows.push_back(population->flow);
    description.nsCapacities.push_back(static_cast<float>(population->nsCapacityPerCell));
    description.ssCapacities.push_back(static_cast<float>(population->ssCapacityPerCell));
    description.productivities.push_back(static_cast<float>(population->getMeanCellProductivity()));
    description.geneSubstrates.emplace_back();
    description.geneTypes.emplace_back();
    description.alleleValues.emplace_back();
    description.alleleConcentrations.emplace_back();
    const PopulationGenome& genome = population->genome;
    describeGenes(genome.genesN, GENE_N, description);
    describeGenes(genome.genesS, GENE_S, description);
    describeGenes(genome.genesP, GENE_P, description);
  }
  return description;
}

LocalRef<jobject> receiverOf(JNIEnv* env, const FrontEnd& frontEnd) {
  LocalRef<jobject> bag(env,
                        env->CallStaticObjectMethod(frontEnd.bagClass.get(), frontEnd.getInstance));
  if (!bag) throwJava(env, "java/lang/IllegalStateException", "PostJNIbag.getInstance() is null");
  return bag;
}

void sendInitialData(JNIEnv* env, const FrontEnd& frontEnd, const JavaConversions& java,
                     jobject bag, const MiraProcessor& processor,
                     const std::vector<PolymorphPopulation*>& all) {
  const std::vector<std::vector<double>>& series = processor.getHistory().popSizeSeries;
  const jlong timePoints = series.empty() ? 0 : static_cast<jlong>(series[0].size());
  const Environment* vessel = processor.getEnvironment();
  const jfloat volume = vessel != nullptr ? vessel->totalVolume : 0.0f;
  const jfloat flow = vessel != nullptr ? vessel->flow : 0.0f;
  const PopulationDescription description = describe(all);
  env->CallVoidMethod(bag, frontEnd.setInitialData, timePoints, volume, flow,
                      java.makeArraylistFloat(processor.getNsInflowConcentrations()).get(),
                      java.makeStringArray(description.increaserNames).get(),
                      java.makeStringArray(description.synthesisNames).get(),
                      java.makeFloatArray(description.deathRates).get(),
                      java.makeFloatArray(description.flows).get(),
                      java.makeFloatArray(description.nsCapacities).get(),
                      java.makeFloatArray(description.ssCapacities).get(),
                      java.makeFloatArray(description.productivities).get(),
                      java.make2DimArraylistInt(description.geneSubstrates).get(),
                      java.make2DimArraylistInt(description.geneTypes).get(),
                      java.make3DimArraylistFloat(description.alleleValues).get(),
                      java.make3DimArraylistFloat(description.alleleConcentrations).get());
  checkJava(env);
}

// Takes the list of time point t out of `lists`; the history may hold fewer substrate rows than
// size recordings, and a missing row goes out as an empty list.
GlobalRef takeTimePoint(JNIEnv* env, const JavaConversions& java, std::vector<GlobalRef>& lists,
                        std::size_t t) {
  if (t < lists.size()) return std::move(lists[t]);
  return makeGlobal(env, java.newArrayList());
}

// Time point 0 is part of the initial data; every later one goes out on its own, and its lists
// are deleted as soon as the receiver has them.
void sendTimePoints(JNIEnv* env, const FrontEnd& frontEnd, const JavaConversions& java, jobject bag,
                    const MiraHistory& history) {
  std::vector<GlobalRef> sizes = java.transformPopSizes(history.popSizeSeries);
  std::vector<GlobalRef> ns = java.transformSubstrates(history.nsConcentrationsLog);
  std::vector<GlobalRef> ss = java.transformSubstrates(history.ssConcentrationsLog);
  for (std::size_t t = 1; t < sizes.size(); ++t) {
    const GlobalRef sizesNow = std::move(sizes[t]);
    const GlobalRef nsNow = takeTimePoint(env, java, ns, t);
    const GlobalRef ssNow = takeTimePoint(env, java, ss, t);
    env->CallVoidMethod(bag, frontEnd.addData, sizesNow.get(), nsNow.get(), ssNow.get());
    checkJava(env);
  }
}

void runScript(JNIEnv* env, jclass starter, jobjectArray script, jobject nsState, jobject ssState,
               jobject synthState) {
  if (env->EnsureLocalCapacity(kLocalReferencesAtOnce) != JNI_OK) throw JavaExceptionPending{};
  useDotDecimalPoint();
  const FrontEnd frontEnd(env, starter);
  const JavaConversions java(env);
  if (script == nullptr) throwJava(env, kIllegalArgument, "the script is null");
  const CarriedState state = readCarriedState(env, java, nsState, ssState, synthState);
  const std::vector<std::string> lines = java.translateScript(script);
  numberOfCores = env->GetStaticIntField(starter, frontEnd.numberOfCores);

  MiraProcessorTextOut processor(state.nsCaptured.get(), state.ssCaptured.get(),
                                 state.synthesized.get());
  try {
    processor.processScript(lines);
  } catch (...) {
    // The report names the reason, also for something that is not a standard exception.
    throw std::runtime_error(processor.getReport().failure);
  }

  PopulationSet populations = processor.getPopulationSet();
  const std::vector<PolymorphPopulation*> all = populations.getPopPointersVector();
  sendFinalState(env, starter, frontEnd, java, all);
  const LocalRef<jobject> bag = receiverOf(env, frontEnd);
  sendInitialData(env, frontEnd, java, bag.get(), processor, all);
  sendTimePoints(env, frontEnd, java, bag.get(), processor.getHistory());
}

jobjectArray listPlugins(JNIEnv* env, const char* folder) {
  jobjectArray names = nullptr;
  guarded(env, [&] {
    const std::vector<std::string> found = listPluginNames(folder);
    if (!found.empty()) names = JavaConversions(env).makeStringArray(found).release();
  });
  return names;
}

}  // namespace

extern "C" {

JNIEXPORT void JNICALL Java_dataAdapting_JNIstarter_giveParametersToProcessor(
    JNIEnv* env, jclass starter, jobjectArray script, jobject nsState, jobject ssState,
    jobject synthState) {
  guarded(env, [&] { runScript(env, starter, script, nsState, ssState, synthState); });
}

JNIEXPORT jobjectArray JNICALL Java_dataAdapting_JNIstarter_getTrophicPluginNames(JNIEnv* env,
                                                                                  jclass) {
  return listPlugins(env, "trophic");
}

JNIEXPORT jobjectArray JNICALL Java_dataAdapting_JNIstarter_getSynthPluginNames(JNIEnv* env,
                                                                                jclass) {
  return listPlugins(env, "synthesis");
}

// Placeholders the front end calls around its runs; the library runs on the calling thread.
JNIEXPORT void JNICALL Java_dataAdapting_JNIstarter_MPI_1Init(JNIEnv*, jclass, jint, jint) {}

JNIEXPORT void JNICALL Java_dataAdapting_JNIstarter_MPI_1Finalize(JNIEnv*, jclass) {}

}  // extern "C"
