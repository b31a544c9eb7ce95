// Defines the interface identifiers that the platform's ASP header only
// declares (no import library has them).
#include <windows.h>
#include <oleauto.h>
#include <initguid.h>
#include <asptlb.h>
