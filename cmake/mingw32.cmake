# Cross-build of the 32-bit Windows DLL and its tests with mingw-w64.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(QV_MINGW_TRIPLE i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw.cmake)
# A .def file names the stdcall exports (DllGetClassObject, ...) without
# their @N decoration; ld binds them to the decorated symbols either way and
# this says it is meant, instead of a warning per export at every link.
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-Wl,--enable-stdcall-fixup")
