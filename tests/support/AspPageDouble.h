// An ASP page for tests: a scripting context with its Request, Response,
// Server, Session and Application objects, written once for any set of host
// types (the seam of objects/AspHost.h natively, the platform's ASP
// interfaces in the COM tests).
//
// Every object counts its references but never deletes itself (tests keep
// the page on the stack and check the counts), and the page keeps a journal
// of what was asked of it, in order: "query context", "get Request", ...,
// "TotalBytes", "BinaryRead 12", "release Session". Failures can be
// injected: the context query, any getter, TotalBytes and BinaryRead.
//
// The Request serves a body: TotalBytes answers its size (or a total set
// by the test), BinaryRead hands out up to the count asked for from where
// the last read stopped, as a byte array or as a BSTR holding the bytes.
//
// NOTE: Response, Server, Session and Application are plain counted
// dispatch objects handed out under their interface's type: a component
// that only holds and releases them never calls past IDispatch's slots.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "automation/Automation.h"

namespace qvtest {

class AspJournal {
 public:
  void Add(std::string event) { events_.push_back(std::move(event)); }
  const std::vector<std::string>& Events() const { return events_; }
  // The events from the first one that starts with `prefix` on.
  std::vector<std::string> From(const std::string& prefix) const {
    auto first = std::find_if(events_.begin(), events_.end(),
                              [&](const std::string& e) { return e.rfind(prefix, 0) == 0; });
    return {first, events_.end()};
  }
  void Clear() { events_.clear(); }

 private:
  std::vector<std::string> events_;
};

// Told after every Release of the objects it watches (CountedDispatch::
// WatchReleases); it may destroy them, the object released included.
class ReleaseWatcher {
 public:
  virtual void AfterRelease() = 0;

 protected:
  ~ReleaseWatcher() = default;
};

// A dispatch object that counts references and journals each Release.
template <class Interface>
class CountedDispatch : public Interface {
 public:
  CountedDispatch(const char* name, AspJournal& journal) : name_(name), journal_(journal) {}
  CountedDispatch(const CountedDispatch&) = delete;
  CountedDispatch& operator=(const CountedDispatch&) = delete;
  virtual ~CountedDispatch() = default;

  ULONG References() const { return references_; }
  const char* Name() const { return name_; }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch) || Answers(iid)) {
      *out = static_cast<Interface*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    journal_.Add(std::string("release ") + name_);
    const ULONG remaining = --references_;
    // Nothing of this object is touched after the watcher, which may have
    // destroyed it.
    if (watcher_ != nullptr) watcher_->AfterRelease();
    return remaining;
  }
  void WatchReleases(ReleaseWatcher* watcher) { watcher_ = watcher; }
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
    *info = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
    return DISP_E_UNKNOWNNAME;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                   UINT*) override {
    return DISP_E_MEMBERNOTFOUND;
  }

 protected:
  // Further interfaces the object answers for with itself.
  virtual bool Answers(REFIID) const { return false; }
  AspJournal& Journal() { return journal_; }

 private:
  const char* name_;
  AspJournal& journal_;
  ULONG references_ = 1;  // the test's own
  ReleaseWatcher* watcher_ = nullptr;
};

// The Request part that every host's Request interface shares.
template <class RequestInterface>
class RequestDouble : public CountedDispatch<RequestInterface> {
 public:
  enum class Delivery { kByteArray, kBstr };

  explicit RequestDouble(AspJournal& journal) : CountedDispatch<RequestInterface>("Request", journal) {}

  void SetBody(const std::string& bytes) {
    body_.assign(bytes.begin(), bytes.end());
    offset_ = 0;
  }
  void SetTotal(LONG total) {
    total_ = total;
    totalSet_ = true;
  }
  void SetDelivery(Delivery delivery) { delivery_ = delivery; }
  void FailTotalBytes(HRESULT failure) { totalFailure_ = failure; }
  void FailBinaryRead(HRESULT failure) { readFailure_ = failure; }
  // The type and value of the count of the last BinaryRead.
  VARTYPE LastCountType() const { return lastCountType_; }

  HRESULT STDMETHODCALLTYPE get_TotalBytes(LONG* total) override {
    this->Journal().Add("TotalBytes");
    if (FAILED(totalFailure_)) return totalFailure_;
    *total = totalSet_ ? total_ : static_cast<LONG>(body_.size());
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE BinaryRead(VARIANT* count, VARIANT* result) override {
    lastCountType_ = count->vt;
    this->Journal().Add("BinaryRead " + std::to_string(count->lVal));
    if (FAILED(readFailure_)) return readFailure_;
    const size_t available = body_.size() - offset_;
    const size_t taken = std::min<size_t>(available, count->lVal < 0 ? 0 : count->lVal);
    const uint8_t* bytes = body_.data() + offset_;
    offset_ += taken;
    count->lVal = static_cast<LONG>(taken);
    VariantInit(result);
    if (delivery_ == Delivery::kBstr) {
      result->vt = VT_BSTR;
      result->bstrVal = SysAllocStringByteLen(reinterpret_cast<const char*>(bytes), static_cast<UINT>(taken));
      return S_OK;
    }
    SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(taken));
    void* data = nullptr;
    SafeArrayAccessData(array, &data);
    if (taken != 0) std::memcpy(data, bytes, taken);
    SafeArrayUnaccessData(array);
    result->vt = VT_ARRAY | VT_UI1;
    result->parray = array;
    return S_OK;
  }

 private:
  std::vector<uint8_t> body_;
  size_t offset_ = 0;
  LONG total_ = 0;
  bool totalSet_ = false;
  Delivery delivery_ = Delivery::kByteArray;
  HRESULT totalFailure_ = S_OK;
  HRESULT readFailure_ = S_OK;
  VARTYPE lastCountType_ = VT_EMPTY;
};

// Holds the journal, so that it exists before the objects that write to it.
struct AspJournalHolder {
  AspJournal journal;
};

// The scripting context of one page. `Asp` gives the host's types (Context,
// Request, Response, Server, Session, Application, ContextIid), `Request`
// the concrete Request double.
template <class Asp, class Request>
class AspPageDouble : public AspJournalHolder, public CountedDispatch<typename Asp::Context> {
 public:
  AspPageDouble()
      : CountedDispatch<typename Asp::Context>("context", journal),
        request(journal),
        response("Response", journal),
        server("Server", journal),
        session("Session", journal),
        application("Application", journal) {}

  // The query for the scripting context answers `failure`.
  void FailContextQuery(HRESULT failure) { queryFailure_ = failure; }
  // The query for the scripting context answers S_OK with a null pointer,
  // as a broken host may.
  void AnswerContextQueryWithNull() { nullContext_ = true; }
  // The getter of intrinsic `name` ("Request", ..., "Application") fails.
  void FailGetter(const std::string& name, HRESULT failure) {
    failingGetter_ = name;
    getterFailure_ = failure;
  }

  // Every object of the page holds only the test's own reference.
  bool AllReleased() const { return this->References() == 1 && ObjectsReleased(); }
  // The five intrinsic objects hold only the test's own reference.
  bool ObjectsReleased() const {
    return request.References() == 1 && response.References() == 1 && server.References() == 1 &&
           session.References() == 1 && application.References() == 1;
  }
  // Every object of the page, the context included, tells `watcher` after
  // each of its releases.
  void WatchReleases(ReleaseWatcher* watcher) {
    CountedDispatch<typename Asp::Context>::WatchReleases(watcher);
    request.WatchReleases(watcher);
    response.WatchReleases(watcher);
    server.WatchReleases(watcher);
    session.WatchReleases(watcher);
    application.WatchReleases(watcher);
  }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (IsEqualIID(iid, Asp::ContextIid())) {
      journal.Add("query context");
      if (FAILED(queryFailure_) || nullContext_) {
        *out = nullptr;
        return queryFailure_;
      }
    }
    return CountedDispatch<typename Asp::Context>::QueryInterface(iid, out);
  }

  HRESULT STDMETHODCALLTYPE get_Request(typename Asp::Request** out) override { return Hand(request, out); }
  HRESULT STDMETHODCALLTYPE get_Response(typename Asp::Response** out) override { return Hand(response, out); }
  HRESULT STDMETHODCALLTYPE get_Server(typename Asp::Server** out) override { return Hand(server, out); }
  HRESULT STDMETHODCALLTYPE get_Session(typename Asp::Session** out) override { return Hand(session, out); }
  HRESULT STDMETHODCALLTYPE get_Application(typename Asp::Application** out) override {
    return Hand(application, out);
  }

  Request request;
  CountedDispatch<IDispatch> response;
  CountedDispatch<IDispatch> server;
  CountedDispatch<IDispatch> session;
  CountedDispatch<IDispatch> application;

 protected:
  bool Answers(REFIID iid) const override { return IsEqualIID(iid, Asp::ContextIid()); }

 private:
  template <class Object, class Interface>
  HRESULT Hand(Object& object, Interface** out) {
    journal.Add(std::string("get ") + object.Name());
    if (failingGetter_ == object.Name()) {
      *out = nullptr;
      return getterFailure_;
    }
    object.AddRef();
    if constexpr (std::is_base_of_v<Interface, Object>) {
      *out = static_cast<Interface*>(&object);
    } else {
      *out = reinterpret_cast<Interface*>(static_cast<IDispatch*>(&object));
    }
    return S_OK;
  }

  HRESULT queryFailure_ = S_OK;
  bool nullContext_ = false;
  std::string failingGetter_;
  HRESULT getterFailure_ = S_OK;
};

}  // namespace qvtest
