// QvDataArray through COM: it holds references to real QvData objects, so
// an object added stays the same object for every holder and lives as long
// as any holder does.

#include <windows.h>
#include <oleauto.h>

#include "ComTestSupport.h"

namespace {

using comtest::Call;
using comtest::GetLong;
using comtest::Long;
using comtest::Reference;

// Gives each test a fresh array object, created by its ProgID, in array_. At and Count check the
// HRESULT themselves with EXPECT, so a failing call is recorded and the test goes on.
class QvDataArrayComTest : public ::testing::Test {
 protected:
  void SetUp() override {
    array_ = comtest::Create<IQvDataArray>(L"QuorvelUtil.QvDataArray");
    ASSERT_NE(array_.Get(), nullptr);
  }
  // The caller receives the client's reference. If creation fails the returned pointer is null,
  // and the result of LoadBinary is not checked here, so a failed load shows up later as a wrong
  // byte count.
  static ScopedComPtr<IQvData> NewData(const std::vector<uint8_t>& bytes) {
    ScopedComPtr<IQvData> data = comtest::Create<IQvData>(L"QuorvelUtil.QvData");
    ScopedVariant array;
    comtest::MakeByteArray(bytes, array);
    if (data.Get() != nullptr) data->LoadBinary(array.Get());
    return data;
  }
  ScopedComPtr<IQvData> At(long index) {
    ScopedComPtr<IQvData> data;
    EXPECT_HR(S_OK, array_->GetObject(index, data.Receive()));
    return data;
  }
  // Starting at -1 keeps a call that writes nothing from passing for an empty array.
  long Count() {
    long count = -1;
    EXPECT_HR(S_OK, array_->get_Count(&count));
    return count;
  }
  static long NumBytes(IQvData* data) {
    long count = -1;
    EXPECT_HR(S_OK, data->get_NumBytes(&count));
    return count;
  }

  ScopedComPtr<IQvDataArray> array_;
};

TEST_F(QvDataArrayComTest, TheSameObjectAddedTwiceIsSharedNotCopied) {
  ScopedComPtr<IQvData> data = NewData({1, 2, 3});
  EXPECT_HR(S_OK, array_->AddObject(data.Get()));
  EXPECT_HR(S_OK, array_->AddObject(data.Get()));
  EXPECT_EQ(Count(), 2);
  EXPECT_EQ(At(0).Get(), data.Get());
  EXPECT_EQ(At(1).Get(), data.Get());

  // The content changes after both adds, from 3 bytes to 5. A copy taken by AddObject would still
  // report 3.
  ScopedVariant more;
  comtest::MakeByteArray({9, 9, 9, 9, 9}, more);
  data->LoadBinary(more.Get());
  EXPECT_EQ(NumBytes(At(0).Get()), 5);
  EXPECT_EQ(NumBytes(At(1).Get()), 5);
}

TEST_F(QvDataArrayComTest, BadIndexesGiveNullAndNullIsIgnored) {
  EXPECT_HR(S_OK, array_->AddObject(nullptr));
  EXPECT_EQ(Count(), 0);
  ScopedComPtr<IQvData> data = NewData({1});
  array_->AddObject(data.Get());
  // With one object held, index 0 is the sole valid one: -1 lies just below, 1 just past the end,
  // and 0x7FFFFFFF is the largest long, where index arithmetic could overflow.
  for (long index : {-1L, 1L, 0x7FFFFFFFL}) {
    // Starts as a live, borrowed pointer, so the null seen afterwards must have been written by
    // GetObject.
    IQvData* out = data.Get();
    EXPECT_HR(S_OK, array_->GetObject(index, &out));
    EXPECT_EQ(out, nullptr) << index;
    EXPECT_HR(S_OK, array_->RemoveObject(index));
  }
  EXPECT_EQ(Count(), 1);
  // Index 0 is valid here, so the error can come from the null out-pointer alone.
  EXPECT_HR(E_POINTER, array_->GetObject(0, nullptr));
  EXPECT_HR(E_POINTER, array_->get_Count(nullptr));
}

TEST_F(QvDataArrayComTest, RemovingMovesLaterObjectsDownAndLeavesRemovedOnesAlive) {
  ScopedComPtr<IQvData> first = NewData({1});
  array_->AddObject(first.Get());
  // The temporary releases its reference at the end of this statement, which leaves the array as
  // the object's holder.
  array_->AddObject(NewData({1, 2}).Get());
  EXPECT_HR(S_OK, array_->RemoveObject(0));
  EXPECT_EQ(Count(), 1);
  EXPECT_EQ(NumBytes(At(0).Get()), 2) << "the former second object, held only by the array";
  EXPECT_EQ(NumBytes(first.Get()), 1) << "the removed object lives on for its client";
}

TEST_F(QvDataArrayComTest, ObjectsOutliveTheArrayAndTheArrayKeepsThemForItself) {
  ScopedComPtr<IQvData> kept = NewData({4, 4});
  array_->AddObject(kept.Get());
  array_->AddObject(NewData({5, 5, 5}).Get());  // the client's reference is gone at once
  EXPECT_EQ(NumBytes(At(1).Get()), 3);
  array_.Reset();
  EXPECT_EQ(NumBytes(kept.Get()), 2);
}

TEST_F(QvDataArrayComTest, LateBoundWithObjectsAsScriptsPassThem) {
  ScopedComPtr<IQvData> data = NewData({1, 2, 3});
  ScopedVariant object(static_cast<IDispatch*>(data.Get()));
  EXPECT_HR(S_OK, Call(array_.Get(), L"AddObject", DISPATCH_METHOD, {object.Get()}, nullptr));
  EXPECT_HR(S_OK, Call(array_.Get(), L"AddObject", DISPATCH_METHOD, {Reference(object.Pointer())}, nullptr));
  EXPECT_EQ(GetLong(array_.Get(), L"Count"), 2);

  // The index is text in a referenced variable. It has to be coerced to the long 1, the second
  // slot, which holds the same object as the first.
  ScopedVariant index(L"1");
  ScopedVariant result;
  EXPECT_HR(S_OK, Call(array_.Get(), L"GetObject", DISPATCH_METHOD | DISPATCH_PROPERTYGET,
                       {Reference(index.Pointer())}, result.Receive()));
  ASSERT_EQ(result.Get().vt, VT_DISPATCH);
  EXPECT_EQ(result.Get().pdispVal, static_cast<IDispatch*>(data.Get()));
  EXPECT_EQ(GetLong(result.Get().pdispVal, L"NumBytes"), 3);

  // Drops the object from the previous call before the variant receives another result.
  result.Reset();
  EXPECT_HR(S_OK, Call(array_.Get(), L"GetObject", DISPATCH_METHOD, {Long(2)}, result.Receive()));
  // Either form of "nothing" is accepted: an empty variant or a null dispatch pointer.
  EXPECT_TRUE(result.Get().vt == VT_EMPTY || (result.Get().vt == VT_DISPATCH && result.Get().pdispVal == nullptr))
      << "no object at index 2, vt " << result.Get().vt;

  EXPECT_HR(S_OK, Call(array_.Get(), L"RemoveObject", DISPATCH_METHOD, {Long(0)}, nullptr));
  // The same object filled both slots. Removing index 0 takes out one entry, not the other entry
  // for that object.
  EXPECT_EQ(GetLong(array_.Get(), L"Count"), 1);

  // An object that is not a QvData is refused by the type library's coercion.
  ScopedVariant other(static_cast<IDispatch*>(array_.Get()));
  EXPECT_FALSE(SUCCEEDED(Call(array_.Get(), L"AddObject", DISPATCH_METHOD, {other.Get()}, nullptr)));
  EXPECT_EQ(GetLong(array_.Get(), L"Count"), 1);
}

}  // namespace
