// QvData through COM: the members of the binary core called through the
// vtable and late-bound by name, with arguments as scripts pass them, plus
// identity, null out-pointers and argument coercion errors.

#include <windows.h>
#include <oleauto.h>

#include "ComTestSupport.h"
#include "com/ScopedSafeArray.h"
#include "support/SafeArrayBytes.h"

namespace {

using comtest::Call;
using comtest::GetLong;
using comtest::Long;
using comtest::Put;
using comtest::Reference;

// Gives each test a new, empty data object in data_, created by its ProgID. The tests fill it with
// Load or LoadBinary and then compare what the vtable and the late-bound calls report.
class QvDataComTest : public ::testing::Test {
 protected:
  void SetUp() override {
    data_ = comtest::Create<IQvData>(L"QuorvelUtil.QvData");
    ASSERT_NE(data_.Get(), nullptr);
  }
  // A failed ASSERT in a helper returns from the helper, not from the test. The failure is
  // recorded, but the calling test runs on with whatever content the object has.
  void Load(const std::vector<uint8_t>& bytes) {
    ScopedVariant array;
    comtest::MakeByteArray(bytes, array);
    ASSERT_HR(S_OK, data_->LoadBinary(array.Get()));
  }

  ScopedComPtr<IQvData> data_;
};

TEST_F(QvDataComTest, NewObjectThroughTheVtable) {
  // No expected value below is -1, so a getter that returns S_OK without writing is noticed at
  // this first read.
  long value = -1;
  EXPECT_HR(S_OK, data_->get_NumBytes(&value));
  EXPECT_EQ(value, 0);
  EXPECT_HR(S_OK, data_->get_Crlf(&value));
  EXPECT_EQ(value, 1);
  EXPECT_HR(S_OK, data_->get_Base64LineLength(&value));
  EXPECT_EQ(value, 72);
  ScopedVariant binary;
  EXPECT_HR(S_OK, data_->GetBinary(binary.Receive()));
  // Empty content comes back as VT_NULL, not as an array with no elements, so callers must look at
  // the type before they treat the result as an array.
  EXPECT_EQ(binary.Get().vt, VT_NULL);
}

TEST_F(QvDataComTest, PropertiesLateBoundAsAScriptSetsThem) {
  // d.Crlf = -1 : d.Base64LineLength = 5 reads back 1 and 10.
  EXPECT_HR(S_OK, Put(data_.Get(), L"Crlf", Long(-1)));
  EXPECT_HR(S_OK, Put(data_.Get(), L"Base64LineLength", Long(5)));
  EXPECT_EQ(GetLong(data_.Get(), L"Crlf"), 1);
  EXPECT_EQ(GetLong(data_.Get(), L"Base64LineLength"), 10);

  // Script variables arrive as references to VARIANTs; strings are coerced.
  VARIANT hundred = Long(100);
  // The variant passed refers to hundred and does not copy it, so hundred has to stay alive until
  // the call returns.
  EXPECT_HR(S_OK, Put(data_.Get(), L"Base64LineLength", Reference(&hundred)));
  // The blanks around the digit are deliberate: Automation's string conversion has to accept them.
  // Crlf was 1 before, so reading 0 proves that the put took effect.
  ScopedVariant zero(L" 0 ");
  EXPECT_HR(S_OK, Put(data_.Get(), L"Crlf", Reference(zero.Pointer())));
  long value = -1;
  data_->get_Base64LineLength(&value);
  EXPECT_EQ(value, 100);
  data_->get_Crlf(&value);
  EXPECT_EQ(value, 0);
}

TEST_F(QvDataComTest, LoadBinaryLateBoundTakesStringsNumbersAndArraysByReference) {
  ScopedVariant text(L"AB");
  EXPECT_HR(S_OK, Call(data_.Get(), L"LoadBinary", DISPATCH_METHOD, {Reference(text.Pointer())}, nullptr));
  ScopedVariant bytes;
  EXPECT_HR(S_OK, Call(data_.Get(), L"GetBinary", DISPATCH_METHOD, {}, bytes.Receive()));
  // A string is loaded as its raw UTF-16 little-endian code units, with no code page conversion:
  // "AB" becomes 41 00 42 00, four bytes for two characters.
  EXPECT_EQ(comtest::BytesOf(bytes.Get()), (std::vector<uint8_t>{0x41, 0, 0x42, 0}));

  // A number is loaded as its own bytes. 258 is 0x0102, stored as 02 01 00 00, so NumBytes is 4
  // and GetLong at index 0 reads 258 again.
  EXPECT_HR(S_OK, Call(data_.Get(), L"LoadBinary", DISPATCH_METHOD, {Long(258)}, nullptr));
  EXPECT_EQ(GetLong(data_.Get(), L"NumBytes"), 4);
  EXPECT_EQ(GetLong(data_.Get(), L"GetLong", {Long(0)}), 258);

  ScopedVariant array;
  comtest::MakeByteArray({7, 8, 9}, array);
  EXPECT_HR(S_OK, Call(data_.Get(), L"LoadBinary", DISPATCH_METHOD, {Reference(array.Pointer())}, nullptr));
  EXPECT_EQ(GetLong(data_.Get(), L"NumBytes"), 3);

  // A script array (VT_ARRAY|VT_VARIANT, low byte VT_VARIANT) is an array,
  // not a VARIANT pointer; its elements carry no bytes of their own.
  ScopedSafeArray variants(SafeArrayCreateVector(VT_VARIANT, 0, 2));
  // pparray needs the address of a SAFEARRAY pointer, hence this local variable. It borrows the
  // array, which variants still owns and frees.
  SAFEARRAY* variable = variants.Get();
  VARIANT arrayReference;
  VariantInit(&arrayReference);
  arrayReference.vt = VT_BYREF | VT_ARRAY | VT_VARIANT;
  arrayReference.pparray = &variable;
  EXPECT_HR(S_OK, Call(data_.Get(), L"LoadBinary", DISPATCH_METHOD, {Reference(&arrayReference)}, nullptr));
  EXPECT_EQ(GetLong(data_.Get(), L"NumBytes"), 0);

  // The previous step left no bytes. Loading four first makes the 0 after the VT_EMPTY argument
  // show that the content was really replaced.
  EXPECT_HR(S_OK, Call(data_.Get(), L"LoadBinary", DISPATCH_METHOD, {Long(1)}, nullptr));
  VARIANT empty;
  VariantInit(&empty);
  EXPECT_HR(S_OK, Call(data_.Get(), L"LoadBinary", DISPATCH_METHOD, {empty}, nullptr));
  EXPECT_EQ(GetLong(data_.Get(), L"NumBytes"), 0);
}

// Regression: oleaut32 creates these arrays with no elements, and the DLL
// stopped the host process ("fatal: size exceeds the 32-bit limit", exit 3)
// when the partial product of the counts passed 4 GiB before the empty
// dimension. The content must become empty, through both ways of calling.
TEST_F(QvDataComTest, LoadBinaryOfAnEmptyMultiDimensionalArrayEmptiesTheContent) {
  for (const qvtest::EmptyArrayShape& shape : qvtest::EmptyArrayShapes()) {
    SCOPED_TRACE(shape.name);
    ScopedSafeArray array(qvtest::CreateShape(shape));
    ASSERT_NE(array.Get(), nullptr);
    VARIANT value;
    VariantInit(&value);
    // The variant borrows the array and must not be cleared, because the ScopedSafeArray above
    // frees it.
    value.vt = VT_ARRAY | shape.vt;
    value.parray = array.Get();
    Load({1, 2, 3});
    EXPECT_HR(S_OK, data_->LoadBinary(value));
    EXPECT_EQ(GetLong(data_.Get(), L"NumBytes"), 0);
    // The vtable call has already emptied the object, so it is filled again. Otherwise the
    // late-bound check would pass even if that call did nothing.
    Load({1, 2, 3});
    EXPECT_HR(S_OK, Call(data_.Get(), L"LoadBinary", DISPATCH_METHOD, {Reference(&value)}, nullptr));
    EXPECT_EQ(GetLong(data_.Get(), L"NumBytes"), 0);
  }
}

TEST_F(QvDataComTest, TypedReadersThroughTheVtableAndByName) {
  using Reader = HRESULT (STDMETHODCALLTYPE IQvData::*)(long, long*);
  // The expected values follow from the bytes FF 7F 7F 03 loaded below. GetWord reads the first
  // two as 0x7FFF, 32767, while the big-endian readers see 0xFF7F: 65407 unsigned, and 65407 -
  // 65536 = -129 signed. The last three rows leave the content: a word at index 3 has one byte
  // left, and -1 and 0x7FFFFFFF lie outside. Those reads give 0 with S_OK, not an error.
  const struct {
    const wchar_t* name;
    Reader read;
    long index, expected;
  } cases[] = {
      {L"GetByte", &IQvData::GetByte, 0, -1},
      {L"GetUnsignedByte", &IQvData::GetUnsignedByte, 0, 255},
      {L"GetWord", &IQvData::GetWord, 0, 32767},
      {L"GetUnsignedWord", &IQvData::GetUnsignedWord, 0, 32767},
      {L"GetWordBigEndian", &IQvData::GetWordBigEndian, 0, -129},
      {L"GetUWordBigEndian", &IQvData::GetUWordBigEndian, 0, 65407},
      {L"GetLong", &IQvData::GetLong, 0, 0x037F7FFF},
      {L"GetLongBigEndian", &IQvData::GetLongBigEndian, 0, static_cast<long>(0xFF7F7F03u)},
      {L"GetWord", &IQvData::GetWord, 3, 0},
      {L"GetByte", &IQvData::GetByte, -1, 0},
      {L"GetLong", &IQvData::GetLong, 0x7FFFFFFF, 0},
  };
  Load({0xFF, 0x7F, 0x7F, 0x03});
  for (const auto& c : cases) {
    // 12345 is not an expected value in the table, so a reader that leaves the out-parameter alone
    // fails the comparison.
    long value = 12345;
    EXPECT_HR(S_OK, (data_.Get()->*c.read)(c.index, &value));
    EXPECT_EQ(value, c.expected) << testing::PrintToString(std::wstring(c.name)) << " at " << c.index;
    // This also runs for the rows with bad indexes, so a null out-pointer gives E_POINTER even
    // where the index alone would have given 0 and S_OK.
    EXPECT_HR(E_POINTER, (data_.Get()->*c.read)(c.index, nullptr));
    // By name, with the index in a script variable holding a string.
    ScopedVariant index(std::to_wstring(c.index).c_str());
    EXPECT_EQ(GetLong(data_.Get(), c.name, {Reference(index.Pointer())}), c.expected);
  }
}

TEST_F(QvDataComTest, GetChunkThroughTheVtableAndByName) {
  Load({1, 2, 3, 4, 5});
  ScopedVariant chunk;
  // The count is cut to what is left: from index 2 of five bytes, 100 becomes 3.
  EXPECT_HR(S_OK, data_->GetChunk(2, 100, chunk.Receive()));
  EXPECT_EQ(comtest::BytesOf(chunk.Get()), (std::vector<uint8_t>{3, 4, 5}));
  chunk.Reset();
  // Index 5 equals the size, so no byte remains and the result is VT_NULL, as GetBinary gives for
  // empty content.
  EXPECT_HR(S_OK, data_->GetChunk(5, 1, chunk.Receive()));
  EXPECT_EQ(chunk.Get().vt, VT_NULL);
  chunk.Reset();
  // A count of -1 takes everything from the start index to the end.
  EXPECT_HR(S_OK, Call(data_.Get(), L"GetChunk", DISPATCH_METHOD, {Long(0), Long(-1)}, chunk.Receive()));
  EXPECT_EQ(comtest::BytesOf(chunk.Get()), (std::vector<uint8_t>{1, 2, 3, 4, 5}));
  EXPECT_HR(E_POINTER, data_->GetChunk(0, 1, nullptr));
  EXPECT_HR(E_POINTER, data_->GetBinary(nullptr));
}

TEST_F(QvDataComTest, NullOutPointersGiveEPointer) {
  EXPECT_HR(E_POINTER, data_->get_NumBytes(nullptr));
  EXPECT_HR(E_POINTER, data_->get_Crlf(nullptr));
  EXPECT_HR(E_POINTER, data_->get_Base64LineLength(nullptr));
  EXPECT_HR(E_POINTER, data_->QueryInterface(IID_IUnknown, nullptr));
  EXPECT_HR(E_POINTER, data_->GetTypeInfoCount(nullptr));
}

// What ITypeInfo::Invoke reports for arguments a member cannot take reaches
// the caller as it is; nothing crashes.
TEST_F(QvDataComTest, UnusableArgumentsGiveTheAutomationErrors) {
  ScopedVariant text(L"abc");
  EXPECT_HR(DISP_E_TYPEMISMATCH, Put(data_.Get(), L"Crlf", text.Get()));
  VARIANT null;
  VariantInit(&null);
  null.vt = VT_NULL;
  EXPECT_HR(DISP_E_TYPEMISMATCH, Call(data_.Get(), L"GetByte", DISPATCH_METHOD, {null}, nullptr));
  VARIANT huge;
  VariantInit(&huge);
  huge.vt = VT_R8;
  // 3e10 is above 2147483647, the largest long, so the conversion fails with an overflow and the
  // value is not clipped to fit.
  huge.dblVal = 3e10;
  EXPECT_HR(DISP_E_OVERFLOW, Put(data_.Get(), L"Base64LineLength", huge));
  EXPECT_HR(DISP_E_BADPARAMCOUNT, Call(data_.Get(), L"GetChunk", DISPATCH_METHOD, {Long(0)}, nullptr));
  // NumBytes is a property. Invoked with DISPATCH_METHOD alone, without DISPATCH_PROPERTYGET, it
  // does not match a member of that kind.
  EXPECT_HR(DISP_E_MEMBERNOTFOUND, Call(data_.Get(), L"NumBytes", DISPATCH_METHOD, {}, nullptr));
  // Crlf is 1 on a new object, so 1 here means that the refused text "abc" left the property as it
  // was.
  long crlf = -1;
  data_->get_Crlf(&crlf);
  EXPECT_EQ(crlf, 1) << "a refused put changes nothing";
}

TEST_F(QvDataComTest, EveryInterfaceLeadsToTheSameIdentity) {
  // COM defines object identity by the IUnknown pointer: asking for it through any interface of
  // one object must give the same address. It is fetched here once from the dual interface and
  // once through IDispatch.
  ScopedComPtr<IUnknown> identity, again;
  ScopedComPtr<IDispatch> dispatch;
  ASSERT_HR(S_OK, data_->QueryInterface(IID_IUnknown, identity.ReceiveVoid()));
  ASSERT_HR(S_OK, data_->QueryInterface(IID_IDispatch, dispatch.ReceiveVoid()));
  EXPECT_EQ(static_cast<IDispatch*>(data_.Get()), dispatch.Get()) << "IDispatch is the dual interface";
  ASSERT_HR(S_OK, dispatch->QueryInterface(IID_IUnknown, again.ReceiveVoid()));
  EXPECT_EQ(identity.Get(), again.Get());
  // A non-null start value shows that the refused QueryInterface sets the out-pointer to null
  // itself. The value is never dereferenced.
  void* other = reinterpret_cast<void*>(1);
  EXPECT_HR(E_NOINTERFACE, data_->QueryInterface(IID_IQvDataArray, &other));
  EXPECT_EQ(other, nullptr);
}

}  // namespace
