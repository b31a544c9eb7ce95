// ControlBase's view: its picture, drawn by the look into any device
// context (IViewObjectEx, IViewObject2, IViewObject), its extents and hit
// tests, and the notice to the view sink when the picture changes.
#include "com/ComControl.h"

#include <olectl.h>

#include <algorithm>

#include "com/Boundary.h"
#include "com/ComModule.h"

// ---- Drawing

void ControlBase::Paint(HDC dc, const RECT& bounds) const noexcept {
  switch (look_.drawing) {
    case ControlLook::Drawing::kNothing:
      return;
    case ControlLook::Drawing::kFramedCaption:
      Rectangle(dc, bounds.left, bounds.top, bounds.right, bounds.bottom);
      SetTextAlign(dc, TA_CENTER | TA_BASELINE);
      TextOutA(dc, (bounds.left + bounds.right) / 2, (bounds.top + bounds.bottom) / 2, look_.caption,
               lstrlenA(look_.caption));
      return;
    case ControlLook::Drawing::kFramedBitmap: {
      Rectangle(dc, bounds.left, bounds.top, bounds.right, bounds.bottom);
      HBITMAP bitmap = LoadBitmapW(ComModule::Instance(), MAKEINTRESOURCEW(look_.bitmap));
      if (bitmap == nullptr) return;
      BITMAP size = {};
      GetObjectW(bitmap, sizeof size, &size);
      HDC memory = CreateCompatibleDC(dc);
      if (memory != nullptr) {
        HGDIOBJ previous = SelectObject(memory, bitmap);
        BitBlt(dc, bounds.left, bounds.top, std::min<LONG>(size.bmWidth, bounds.right - bounds.left),
               std::min<LONG>(size.bmHeight, bounds.bottom - bounds.top), memory, 0, 0, SRCCOPY);
        SelectObject(memory, previous);
        DeleteDC(memory);
      }
      DeleteObject(bitmap);
      return;
    }
  }
}

HRESULT ControlBase::Draw(DWORD, LONG, void*, DVTARGETDEVICE*, HDC, HDC dc, LPCRECTL bounds, LPCRECTL,
                          BOOL(STDMETHODCALLTYPE*)(ULONG_PTR), ULONG_PTR) noexcept {
  if (dc == nullptr) return E_INVALIDARG;
  RECT area;
  if (bounds != nullptr) {
    area = {bounds->left, bounds->top, bounds->right, bounds->bottom};
  } else if (windowlessSite_.Get() != nullptr) {
    area = position_;  // a windowless control draws where the site placed it
  } else {
    return E_INVALIDARG;
  }
  if (GetDeviceCaps(dc, TECHNOLOGY) == DT_METAFILE) {
    // A metafile records logical units: draw as given.
    Paint(dc, area);
    return S_OK;
  }
  // Draw in device pixels, whatever mapping mode the container uses, and
  // give the context back as it came.
  LPtoDP(dc, reinterpret_cast<POINT*>(&area), 2);
  const int saved = SaveDC(dc);
  SetMapMode(dc, MM_TEXT);
  SetWindowOrgEx(dc, 0, 0, nullptr);
  SetViewportOrgEx(dc, 0, 0, nullptr);
  Paint(dc, area);
  RestoreDC(dc, saved);
  return S_OK;
}

HRESULT ControlBase::GetColorSet(DWORD, LONG, void*, DVTARGETDEVICE*, HDC, LOGPALETTE** colors) noexcept {
  if (colors != nullptr) *colors = nullptr;
  return E_NOTIMPL;
}

HRESULT ControlBase::Freeze(DWORD, LONG, void*, DWORD*) noexcept { return E_NOTIMPL; }

HRESULT ControlBase::Unfreeze(DWORD) noexcept { return E_NOTIMPL; }

HRESULT ControlBase::SetAdvise(DWORD aspects, DWORD flags, IAdviseSink* sink) noexcept {
  if (sink != nullptr) sink->AddRef();
  viewSink_.Reset(sink);
  viewAspects_ = aspects;
  viewFlags_ = flags;
  if (sink != nullptr && (flags & ADVF_PRIMEFIRST) != 0) ViewChanged();
  return S_OK;
}

HRESULT ControlBase::GetAdvise(DWORD* aspects, DWORD* flags, IAdviseSink** sink) noexcept {
  if (aspects != nullptr) *aspects = viewAspects_;
  if (flags != nullptr) *flags = viewFlags_;
  if (sink != nullptr) ReturnAddRefed(viewSink_.Get(), sink);
  return S_OK;
}

HRESULT ControlBase::GetExtent(DWORD aspect, LONG, DVTARGETDEVICE*, LPSIZEL size) noexcept {
  return GetExtent(aspect, size);
}

HRESULT ControlBase::GetRect(DWORD, LPRECTL) noexcept { return E_NOTIMPL; }

HRESULT ControlBase::GetViewStatus(DWORD* status) noexcept {
  if (status == nullptr) return E_POINTER;
  // A control that draws nothing must let the container paint behind it.
  *status = look_.drawing == ControlLook::Drawing::kNothing ? 0 : VIEWSTATUS_OPAQUE | VIEWSTATUS_SOLIDBKGND;
  return S_OK;
}

HRESULT ControlBase::QueryHitPoint(DWORD aspect, LPCRECT bounds, POINT location, LONG, DWORD* hit) noexcept {
  if (bounds == nullptr || hit == nullptr) return E_POINTER;
  if (aspect != DVASPECT_CONTENT) return E_FAIL;
  *hit = PtInRect(bounds, location) ? HITRESULT_HIT : HITRESULT_OUTSIDE;
  return S_OK;
}

HRESULT ControlBase::QueryHitRect(DWORD aspect, LPCRECT bounds, LPCRECT location, LONG, DWORD* hit) noexcept {
  if (bounds == nullptr || location == nullptr || hit == nullptr) return E_POINTER;
  if (aspect != DVASPECT_CONTENT) return E_FAIL;
  RECT common;
  *hit = IntersectRect(&common, bounds, location) ? HITRESULT_HIT : HITRESULT_OUTSIDE;
  return S_OK;
}

HRESULT ControlBase::GetNaturalExtent(DWORD aspect, LONG, DVTARGETDEVICE*, HDC, DVEXTENTINFO* extentInfo,
                                      LPSIZEL size) noexcept {
  if (extentInfo == nullptr || size == nullptr) return E_POINTER;
  if (aspect != DVASPECT_CONTENT || extentInfo->dwExtentMode != DVEXTENT_CONTENT) return E_NOTIMPL;
  *size = naturalExtent_;
  return S_OK;
}

void ControlBase::ViewChanged() noexcept {
  if (window_ != nullptr) {
    InvalidateRect(window_, nullptr, TRUE);
  } else if (windowlessSite_.Get() != nullptr) {
    windowlessSite_->InvalidateRect(nullptr, TRUE);
  }
  if (viewSink_.Get() != nullptr && (viewAspects_ & DVASPECT_CONTENT) != 0) {
    ScopedComPtr<IAdviseSink> sink;  // the call may replace or clear the sink
    viewSink_->AddRef();
    sink.Reset(viewSink_.Get());
    if ((viewFlags_ & ADVF_ONLYONCE) != 0) viewSink_.Reset();
    sink->OnViewChange(DVASPECT_CONTENT, -1);
  }
}
