// AspHost: the host seam of MbRequest, interfaces of the same shape as the
// ASP scripting context that a page hands its components and as the
// context's Request object, for builds and tests without an ASP host.
//
// ClsMbRequest is written against a set of host types (see SeamAsp): the
// Windows build instantiates it with the platform's own ASP interfaces and
// this seam lets the native build, its tests and the qvform tool supply a
// page context of their own. Only the members MbRequest uses are declared:
// the five intrinsic-object getters of the context, and TotalBytes and
// BinaryRead of the Request; both are dispatch interfaces, as ASP's are. Response, Server, Session and Application are
// only held and released, so plain IUnknowns stand in for them.
#pragma once

#include "automation/Automation.h"

class AspRequest : public IDispatch {
 public:
  // The number of body bytes the client sent.
  virtual HRESULT STDMETHODCALLTYPE get_TotalBytes(LONG* total) = 0;
  // Reads up to *count bytes (a VT_I4) into *result as a byte array; *count
  // then holds the number read.
  virtual HRESULT STDMETHODCALLTYPE BinaryRead(VARIANT* count, VARIANT* result) = 0;
};

class AspScriptingContext : public IDispatch {
 public:
  // Each getter hands out a new reference.
  virtual HRESULT STDMETHODCALLTYPE get_Request(AspRequest** request) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Response(IUnknown** response) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Server(IUnknown** server) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Session(IUnknown** session) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Application(IUnknown** application) = 0;
};

// The interface identifier of the scripting context, the one ASP's
// IScriptingContext has (D97A6DA0-A868-11CF-83AE-00B0C90C2BD8).
extern const IID kAspScriptingContextIid;

// The host types of the seam, for ClsMbRequest<SeamAsp>.
struct SeamAsp {
  using Context = AspScriptingContext;
  using Request = AspRequest;
  using Response = IUnknown;
  using Server = IUnknown;
  using Session = IUnknown;
  using Application = IUnknown;
  static const IID& ContextIid() { return kAspScriptingContextIid; }
};
