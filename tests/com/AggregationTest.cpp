// Aggregation: a QvData inside an outer object. The outer object controls
// the lifetime and identity; the inner one answers its own interfaces
// through its non-delegating IUnknown.

#include <windows.h>
#include <objbase.h>

#include "ComTestSupport.h"

namespace {

// An outer object that aggregates one QvData and passes every query it does
// not answer itself on to the inner object.
class Outer : public IUnknown {
 public:
  HRESULT Aggregate() {
    return CoCreateInstance(CLSID_QvData, this, CLSCTX_INPROC_SERVER, IID_IUnknown, inner_.ReceiveVoid());
  }
  IUnknown* Inner() const { return inner_.Get(); }
  ULONG References() const { return references_; }
  void ReleaseInner() { inner_.Reset(); }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (IsEqualIID(iid, IID_IUnknown)) {
      *out = static_cast<IUnknown*>(this);
      AddRef();
      return S_OK;
    }
    return inner_->QueryInterface(iid, out);
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override { return --references_; }

 private:
  ULONG references_ = 1;
  ScopedComPtr<IUnknown> inner_;
};

TEST(AggregationTest, InnerObjectDelegatesIdentityAndReferencesToTheOuterOne) {
  Outer outer;
  ASSERT_HR(S_OK, outer.Aggregate());

  ScopedComPtr<IQvData> data;
  ASSERT_HR(S_OK, outer.QueryInterface(IID_IQvData, data.ReceiveVoid()));
  EXPECT_EQ(outer.References(), 2u) << "the reference went to the outer object";

  ScopedComPtr<IUnknown> identity;
  ASSERT_HR(S_OK, data->QueryInterface(IID_IUnknown, identity.ReceiveVoid()));
  EXPECT_EQ(identity.Get(), static_cast<IUnknown*>(&outer));
  identity.Reset();

  ScopedComPtr<IDispatch> dispatch;
  ASSERT_HR(S_OK, data->QueryInterface(IID_IDispatch, dispatch.ReceiveVoid()));
  EXPECT_EQ(dispatch.Get(), static_cast<IDispatch*>(data.Get()));
  dispatch.Reset();

  // The inner unknown is not the identity and answers for itself.
  ScopedComPtr<IUnknown> innerUnknown;
  ASSERT_HR(S_OK, outer.Inner()->QueryInterface(IID_IUnknown, innerUnknown.ReceiveVoid()));
  EXPECT_EQ(innerUnknown.Get(), outer.Inner());
  EXPECT_NE(innerUnknown.Get(), static_cast<IUnknown*>(&outer));
  innerUnknown.Reset();

  // The aggregated object works as a plain one.
  EXPECT_HR(S_OK, data->put_Base64LineLength(5));
  EXPECT_EQ(comtest::GetLong(data.Get(), L"Base64LineLength"), 10);
  data.Reset();
  EXPECT_EQ(outer.References(), 1u);
  outer.ReleaseInner();
}

TEST(AggregationTest, AnOuterObjectMayOnlyAskForIUnknown) {
  Outer outer;
  IQvData* data = reinterpret_cast<IQvData*>(1);
  EXPECT_HR(CLASS_E_NOAGGREGATION,
            CoCreateInstance(CLSID_QvData, &outer, CLSCTX_INPROC_SERVER, IID_IQvData, reinterpret_cast<void**>(&data)));
  EXPECT_EQ(data, nullptr);
  EXPECT_HR(CLASS_E_NOAGGREGATION, CoCreateInstance(CLSID_QvDataArray, &outer, CLSCTX_INPROC_SERVER,
                                                    IID_IDispatch, reinterpret_cast<void**>(&data)));
}

}  // namespace
