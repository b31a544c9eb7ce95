// The soak's workload: a seeded pseudo-random mix of calls over all six
// classes, made the way clients make them (through the vtable, and late
// bound by name with VBScript's by-reference arguments). The mix keeps a
// few objects of each class alive between steps, creates and releases
// others, runs set operations between string arrays and hands buffers from
// object to object (QvData's bytes into another QvData, QvData objects from
// one QvDataArray into another, strings between arrays and buffers, the
// CSP's container list into a string array). Each step checks what it can
// know of the results (round trips, counts, identities, set relations), so
// that corruption shows as well as leaks.
//
// Every COM member call, creation and release counts as one call.
#pragma once

#include <windows.h>

#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "QuorvelUtil_h.h"
#include "com/ScopedComPtr.h"

namespace soak {

class SoakMix {
 public:
  // `scratch` is a directory for the files the objects write.
  SoakMix(uint32_t seed, std::wstring scratch);
  SoakMix(const SoakMix&) = delete;
  SoakMix& operator=(const SoakMix&) = delete;

  // Runs whole steps until at least `calls` calls have been made, or until
  // a check fails (reported as a test failure).
  void RunUntil(long calls);
  // Releases every object the mix holds.
  void ReleaseAll();

  // Restricts the mix to the steps named in the comma-separated list (the
  // names of the step members, "DataBytes", ...), to find which family a
  // growth comes from; false for an unknown name.
  bool OnlySteps(const std::string& names);

  long Calls() const { return calls_; }
  bool Failed() const { return failed_; }

 private:
  struct DataArraySlot {
    ScopedComPtr<IQvDataArray> array;
    std::vector<IQvData*> model;  // what it must hold, in order
  };

  struct StepKind;
  static const StepKind kSteps[];

  void Step();
  bool Chosen(const StepKind& step) const;

  // The steps, one family of members each.
  void DataBytes();
  void DataText();
  void DataCoding();
  void DataFiles();
  void DataHandover();
  void StringsEditing();
  void StringsSetOperation();
  void StringsSerializeAndFiles();
  void DataArrayUse();
  void DataArrayHandover();
  void CspInspection();
  void SettingsRoundTrip();
  void RequestRead();
  void LateBound();

  // A pool object, created when its slot is empty.
  IQvData* AnyData();
  IQvStringArray* AnyStrings();
  DataArraySlot& AnyDataArray();
  // Releases one pool object at random, so that objects come and go.
  void Recycle();

  template <class Interface>
  ScopedComPtr<Interface> Create(const wchar_t* progId);
  void Release(IUnknown* object);

  // Counts the call and checks its result; false (and a test failure) when
  // it is not `expected`.
  bool Ok(HRESULT hr, const char* member, HRESULT expected = S_OK);
  // A failed check of a result: records it and stops the run.
  void Fail(const std::string& what);
  bool Check(bool condition, const char* what);

  // Text, bytes and names of the mix.
  size_t Pick(size_t count) { return std::uniform_int_distribution<size_t>(0, count - 1)(random_); }
  bool Chance(unsigned percent) { return Pick(100) < percent; }
  std::wstring Word();
  std::wstring Text();
  std::vector<uint8_t> Bytes(size_t maxLength);
  std::wstring ScratchFile(const wchar_t* stem);

  // Calls that return text or a long, with the result.
  std::wstring Take(BSTR text);

  std::mt19937 random_;
  std::wstring scratch_;
  long calls_ = 0;
  bool failed_ = false;
  std::set<std::string> only_;  // empty: every step

  std::vector<ScopedComPtr<IQvData>> data_;
  std::vector<ScopedComPtr<IQvStringArray>> strings_;
  std::vector<DataArraySlot> dataArrays_;
  ScopedComPtr<IQuorvelCSP> csp_;
  ScopedComPtr<IAppSettings> settings_;
  std::map<std::wstring, std::wstring> settingsModel_;  // "app\key" -> value
};

}  // namespace soak
