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
  // Defined in CMbRequest.cpp: the header declares the identifiers, and no
  // import library defines them.
  static const IID& ContextIid();
};
