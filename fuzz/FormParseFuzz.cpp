// Fuzz target: MbRequest's form parser and URL decoder on any body, against
// ReferenceForm, the plain rendering of the same rules.
//
// The body reaches FormParser in a block of exactly its size, so that a read
// past the text is caught, and then RequestForm as a byte array, the way a
// request delivers it, whose members are all asked for every field. Checked:
// the parser's fields, name and value bytes in order, are the reference's;
// no more fields than "=" signs in the text (up to its first 0 byte); every
// field buffer exactly its decoded length; and the form finding the same
// number of fields as the parser.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "FuzzTarget.h"
#include "ReferenceForm.h"
#include "objects/FormParser.h"
#include "objects/RequestForm.h"

namespace {

class Collector : public FormParser::FieldSink {
 public:
  void NewField(DataBuffer*& name, DataBuffer*& value) override {
    name = &buffers.emplace_back();
    value = &buffers.emplace_back();
  }
  std::deque<DataBuffer> buffers;
};

void Require(bool condition) {
  if (!condition) std::abort();
}

std::string Text(const DataBuffer& buffer) {
  return std::string(reinterpret_cast<const char*>(buffer.Data()), buffer.Size());
}

// The collected fields against the reference's, field by field.
void RequireReferenceFields(const uint8_t* data, size_t size, const Collector& collector) {
  const ReferenceForm::Fields expected = ReferenceForm::Parse(std::string(reinterpret_cast<const char*>(data), size));
  if (collector.buffers.size() != 2 * expected.size()) {
    std::fprintf(stderr, "%zu fields, the reference has %zu\n", collector.buffers.size() / 2, expected.size());
    std::abort();
  }
  for (size_t i = 0; i < expected.size(); ++i) {
    const bool same = Text(collector.buffers[2 * i]) == expected[i].first &&
                      Text(collector.buffers[2 * i + 1]) == expected[i].second;
    if (!same) {
      std::fprintf(stderr, "field %zu differs from the reference\n", i);
      std::abort();
    }
  }
}

void ReadAsRequest(const uint8_t* data, size_t size, uint32_t fields) {
  VARIANT body;
  VariantInit(&body);
  body.vt = VT_ARRAY | VT_UI1;
  body.parray = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(size));
  void* bytes = nullptr;
  SafeArrayAccessData(body.parray, &bytes);
  if (size != 0) std::memcpy(bytes, data, size);
  SafeArrayUnaccessData(body.parray);
  RequestForm form;
  form.AppendBody(body);
  Require(form.GetNumParams() == static_cast<int32_t>(fields));
  for (int32_t i = -1; i <= form.GetNumParams(); ++i) {
    BSTR name = form.GetNameByIndex(i);
    VARIANT value;
    form.GetValue(name, &value);
    VariantClear(&value);
    form.GetValueByIndex(i, &value);
    VariantClear(&value);
    SysFreeString(name);
  }
  SysFreeString(form.GetDataQP());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 20) return 0;
  const std::vector<char> exact(data, data + size);
  const uint32_t length =
      FormParser::TextLength(reinterpret_cast<const uint8_t*>(exact.data()), static_cast<uint32_t>(size));
  Collector collector;
  const uint32_t fields = FormParser::Parse(exact.data(), length, collector);
  uint32_t equals = 0;
  for (uint32_t i = 0; i < length; ++i) equals += exact[i] == '=';
  Require(fields <= equals);
  Require(collector.buffers.size() == 2u * fields);
  for (const DataBuffer& buffer : collector.buffers) Require(buffer.Capacity() == buffer.Size());
  RequireReferenceFields(data, size, collector);
  ReadAsRequest(data, size, fields);
  return 0;
}
