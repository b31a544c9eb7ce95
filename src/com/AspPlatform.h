// AspPlatform: the host types of MbRequest in the Windows build, the ASP
// interfaces of the platform header, called early-bound as ASP components
// call them.
#pragma once

#include <windows.h>
#include <asptlb.h>

struct PlatformAsp {
  using Context = IScriptingContext;
  using Request = IRequest;
  using Response = IResponse;
  using Server = IServer;
  using Session = ISessionObject;
  using Application = IApplicationObject;
  // NOTE: the header only declares its identifiers and no import library
  // defines them: each program that uses them includes the header once
  // with initguid.h (CMbRequest.cpp in the DLL).
  static const IID& ContextIid() { return IID_IScriptingContext; }
};
