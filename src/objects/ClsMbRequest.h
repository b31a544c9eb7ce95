// ClsMbRequest: the behaviour behind the MbRequest automation class, an ASP
// component that reads the body of a posted request and splits it as form
// fields (RequestForm).
//
// It is written against a set of host types `Asp` (the scripting context,
// its five intrinsic objects and the context's interface identifier): the
// Windows shell uses the platform's ASP interfaces, the native build and
// its tests the seam of AspHost.h.
//
// The page's lifecycle:
//   - OnStartPage(unknown): E_POINTER for null; the unknown is asked for
//     the scripting context (a failure returns that result, and a success
//     that hands out a null pointer E_NOINTERFACE); then Request,
//     Response, Server, Session and Application are obtained in this order
//     and kept. When one fails, those obtained so far are released, the
//     context is released and the failure is returned. The context itself
//     is released in every case; only the five objects are kept.
//   - BinaryRead(): TotalBytes is read once (0 when the call fails); for a
//     positive total, one BinaryRead asks for that many bytes, whatever it
//     delivers is appended to the body, and the whole body is parsed again.
//     A failed BinaryRead delivers nothing (its result is not looked at).
//     Without a Request (before OnStartPage, after OnEndPage) nothing
//     happens.
//   - OnEndPage(): releases the five objects in the order obtained; the
//     body and fields stay. Destroying the component releases whatever it
//     still holds, so a page that never ends leaks no reference.
#pragma once

#include "automation/Automation.h"
#include "objects/RequestForm.h"

template <class Asp>
class ClsMbRequest : public RequestForm {
 public:
  ClsMbRequest() = default;
  ~ClsMbRequest() override { ReleaseIntrinsics(); }

  HRESULT OnStartPage(IUnknown* unknown) {
    if (unknown == nullptr) return E_POINTER;
    // A page started twice keeps the objects of the second start only.
    ReleaseIntrinsics();
    typename Asp::Context* context = nullptr;
    HRESULT hr = unknown->QueryInterface(Asp::ContextIid(), reinterpret_cast<void**>(&context));
    if (FAILED(hr)) return hr;
    // A success without a pointer is a broken answer, and no context.
    if (context == nullptr) return E_NOINTERFACE;
    hr = ObtainIntrinsics(*context);
    if (FAILED(hr)) ReleaseIntrinsics();
    context->Release();
    return FAILED(hr) ? hr : S_OK;
  }

  void OnEndPage() { ReleaseIntrinsics(); }

  // False when the bytes delivered cannot be held (RequestForm::AppendBody).
  bool BinaryRead() {
    if (request_ == nullptr) return true;
    LONG total = 0;
    if (FAILED(request_->get_TotalBytes(&total))) total = 0;
    if (total <= 0) return true;
    VARIANT count;
    VariantInit(&count);
    count.vt = VT_I4;
    count.lVal = total;
    VARIANT delivered;
    VariantInit(&delivered);
    if (FAILED(request_->BinaryRead(&count, &delivered))) {
      // The result of a failed call is undefined: neither read nor freed.
      VariantInit(&delivered);
    }
    return AppendBody(delivered);
  }

 private:
  HRESULT ObtainIntrinsics(typename Asp::Context& context) {
    HRESULT hr = Obtain(context, &Asp::Context::get_Request, request_);
    if (SUCCEEDED(hr)) hr = Obtain(context, &Asp::Context::get_Response, response_);
    if (SUCCEEDED(hr)) hr = Obtain(context, &Asp::Context::get_Server, server_);
    if (SUCCEEDED(hr)) hr = Obtain(context, &Asp::Context::get_Session, session_);
    if (SUCCEEDED(hr)) hr = Obtain(context, &Asp::Context::get_Application, application_);
    return hr;
  }

  // Keeps what a getter hands out only when it succeeds: a failed getter's
  // out-parameter is not to be trusted.
  template <class Context, class Interface>
  static HRESULT Obtain(Context& context, HRESULT (STDMETHODCALLTYPE Context::*get)(Interface**),
                        Interface*& slot) {
    Interface* object = nullptr;
    const HRESULT hr = (context.*get)(&object);
    if (SUCCEEDED(hr)) slot = object;
    return hr;
  }

  template <class Interface>
  static void ReleaseOne(Interface*& object) {
    if (object != nullptr) object->Release();
    object = nullptr;
  }

  void ReleaseIntrinsics() {
    ReleaseOne(request_);
    ReleaseOne(response_);
    ReleaseOne(server_);
    ReleaseOne(session_);
    ReleaseOne(application_);
  }

  typename Asp::Request* request_ = nullptr;
  typename Asp::Response* response_ = nullptr;
  typename Asp::Server* server_ = nullptr;
  typename Asp::Session* session_ = nullptr;
  typename Asp::Application* application_ = nullptr;
};
