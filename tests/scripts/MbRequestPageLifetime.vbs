' The page double lets go of its objects only when nobody holds them: the
' script drops the page before MbRequest, which still holds the Request
' (and the other intrinsic objects) until OnEndPage or its own end. The
' double freed them with the page, and the next use of the Request, or
' MbRequest's release of them, read freed memory ("Unhandled page fault").
Set field = CreateObject("QuorvelUtil.QvData")
Function Value(data)
  field.LoadBinary data
  Value = "[" & field.GetString & "]"
End Function

Set page = CreateObject("QuorvelTest.AspPage")
page.Body = "a=1&b=2"
Set req = CreateObject("QuorvelUtil.MbRequest")
req.OnStartPage page
Set page = Nothing
req.BinaryRead
WScript.Echo "read after the page went: " & req.GetNumParams & " fields, a=" & Value(req.GetValue("a"))
req.OnEndPage
WScript.Echo "OnEndPage released the objects"

' Without OnEndPage: MbRequest's own end releases them.
Set page = CreateObject("QuorvelTest.AspPage")
page.Body = "c=3"
Set req = CreateObject("QuorvelUtil.MbRequest")
req.OnStartPage page
Set page = Nothing
req.BinaryRead
WScript.Echo "no OnEndPage: " & req.GetNumParams & " field, c=" & Value(req.GetValue("c"))
Set req = Nothing
WScript.Echo "MbRequest released them at its end"

' Many pages, each dropped first.
total = 0
For i = 1 To 200
  Set page = CreateObject("QuorvelTest.AspPage")
  page.Body = "n=" & i
  Set req = CreateObject("QuorvelUtil.MbRequest")
  req.OnStartPage page
  Set page = Nothing
  req.BinaryRead
  total = total + CLng(Value(req.GetValue("n")) = "[" & i & "]")
  Set req = Nothing
Next
WScript.Echo "200 pages dropped first, values right: " & -total
WScript.Echo "END"
