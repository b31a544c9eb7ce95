// qvform: reads a URL-encoded request body on stdin the way MbRequest reads
// a posted form on an ASP page, and prints the fields it found.
//
//   qvform          one line per field: [index] name = "value", with bytes
//                   outside printable ASCII, '"' and '\' written as \xHH
//   qvform --hex    one line per field: the name's and the value's bytes in
//                   hex, separated by a space ("-" for an empty one)
//   qvform --help | --version   the usage, the release (on stdout)
//
// The body reaches MbRequest's behaviour (ClsMbRequest) through the ASP host
// seam: a page context whose Request serves the bytes read from stdin. Names
// and values are shown as the bytes the body gave (RequestForm::NameBytes,
// GetValueByIndex), escaped alike: a name with bytes that the ANSI code page
// does not decode, which GetNameByIndex's text lacks, is still shown whole.
// Exit status 0, 1 when the body or a field cannot be held in memory, or 2
// for a usage error.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "ToolOptions.h"
#include "core/DataBuffer.h"
#include "objects/AspHost.h"
#include "objects/ClsMbRequest.h"

namespace {

constexpr char kUsage[] = "usage: qvform [--hex] < BODY\n";
constexpr int kUsageError = 2;
constexpr int kNoRoom = 1;

// A page whose Request serves one body. It lives on the stack for the
// whole run, so its reference counts are kept but never free it. The
// context stands in for the four intrinsic objects the reader only holds.
class StdinPage : public AspScriptingContext, public AspRequest {
 public:
  explicit StdinPage(std::string body) : body_(std::move(body)) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (IsEqualIID(iid, kAspScriptingContextIid) || IsEqualIID(iid, IID_IUnknown)) {
      *out = static_cast<AspScriptingContext*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override { return --references_; }
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                   UINT*) override {
    return E_NOTIMPL;
  }

  HRESULT STDMETHODCALLTYPE get_Request(AspRequest** request) override {
    AddRef();
    *request = this;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Response(IUnknown** response) override { return Stand(response); }
  HRESULT STDMETHODCALLTYPE get_Server(IUnknown** server) override { return Stand(server); }
  HRESULT STDMETHODCALLTYPE get_Session(IUnknown** session) override { return Stand(session); }
  HRESULT STDMETHODCALLTYPE get_Application(IUnknown** application) override { return Stand(application); }

  HRESULT STDMETHODCALLTYPE get_TotalBytes(LONG* total) override {
    *total = static_cast<LONG>(body_.size());
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE BinaryRead(VARIANT* count, VARIANT* result) override {
    const ULONG taken = static_cast<ULONG>(std::min<size_t>(body_.size(), count->lVal < 0 ? 0 : count->lVal));
    SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, taken);
    void* data = nullptr;
    SafeArrayAccessData(array, &data);
    if (taken != 0) std::memcpy(data, body_.data(), taken);
    SafeArrayUnaccessData(array);
    VariantInit(result);
    result->vt = VT_ARRAY | VT_UI1;
    result->parray = array;
    count->lVal = static_cast<LONG>(taken);
    return S_OK;
  }

 private:
  HRESULT Stand(IUnknown** out) {
    AddRef();
    *out = static_cast<AspScriptingContext*>(this);
    return S_OK;
  }

  std::string body_;
  ULONG references_ = 1;
};

std::string ReadAll(FILE* in) {
  std::string bytes;
  char chunk[65536];
  size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, in)) > 0) bytes.append(chunk, got);
  return bytes;
}

[[noreturn]] void NoRoom() {
  std::fputs("qvform: not enough memory for the form\n", stderr);
  std::exit(kNoRoom);
}

std::string NameBytes(const RequestForm& form, int32_t index) {
  const DataBuffer* name = form.NameBytes(index);
  return std::string(reinterpret_cast<const char*>(name->Data()), name->Size());
}

std::string ValueBytes(const RequestForm& form, int32_t index) {
  VARIANT value;
  if (!form.GetValueByIndex(index, &value)) NoRoom();
  std::string bytes;
  void* data = nullptr;
  if (value.vt == (VT_ARRAY | VT_UI1) && SUCCEEDED(SafeArrayAccessData(value.parray, &data))) {
    LONG upper = -1;
    SafeArrayGetUBound(value.parray, 1, &upper);
    bytes.assign(static_cast<const char*>(data), static_cast<size_t>(upper + 1));
    SafeArrayUnaccessData(value.parray);
  }
  VariantClear(&value);
  return bytes;
}

std::string Hex(const std::string& bytes) {
  if (bytes.empty()) return "-";
  std::string hex;
  char pair[3];
  for (unsigned char c : bytes) {
    std::snprintf(pair, sizeof pair, "%02x", c);
    hex += pair;
  }
  return hex;
}

std::string Escaped(const std::string& bytes) {
  std::string text;
  char escape[5];
  for (unsigned char c : bytes) {
    if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
      text += static_cast<char>(c);
    } else {
      std::snprintf(escape, sizeof escape, "\\x%02X", c);
      text += escape;
    }
  }
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  const int answered = AnswerToolOption(argc, argv, "qvform", kUsage, kUsageError);
  if (answered != kNoToolOption) return answered;
  const bool hex = argc == 2 && std::strcmp(argv[1], "--hex") == 0;
  if (argc > 2 || (argc == 2 && !hex)) {
    std::fputs(kUsage, stderr);
    return kUsageError;
  }
  StdinPage page(ReadAll(stdin));
  ClsMbRequest<SeamAsp> request;
  request.OnStartPage(static_cast<AspScriptingContext*>(&page));
  const bool read = request.BinaryRead();
  request.OnEndPage();
  if (!read) NoRoom();
  for (int32_t i = 0; i < request.GetNumParams(); ++i) {
    const std::string name = NameBytes(request, i);
    const std::string value = ValueBytes(request, i);
    if (hex) {
      std::printf("%s %s\n", Hex(name).c_str(), Hex(value).c_str());
    } else {
      std::printf("[%d] %s = \"%s\"\n", i, Escaped(name).c_str(), Escaped(value).c_str());
    }
  }
  return 0;
}
