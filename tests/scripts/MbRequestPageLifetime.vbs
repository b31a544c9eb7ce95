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

' MbRequest started on a page that serves `body`, which is then dropped
' before the body is read.
Function ReadAfterDroppingThePage(body)
  Set page = CreateObject("QuorvelTest.AspPage")
  page.Body = body
  Set req = CreateObject("QuorvelUtil.MbRequest")
  req.OnStartPage page
  Set page = Nothing
  req.BinaryRead
  Set ReadAfterDroppingThePage = req
End Function

Set req = ReadAfterDroppingThePage("a=1&b=2")
WScript.Echo "read after the page went: " & req.GetNumParams & " fields, a=" & Value(req.GetValue("a"))
req.OnEndPage
WScript.Echo "OnEndPage released the objects"

' Without OnEndPage: MbRequest's own end releases them.
Set req = ReadAfterDroppingThePage("c=3")
WScript.Echo "no OnEndPage: " & req.GetNumParams & " field, c=" & Value(req.GetValue("c"))
Set req = Nothing
WScript.Echo "MbRequest released them at its end"

' Many pages, each dropped first.
total = 0
For i = 1 To 200
  Set req = ReadAfterDroppingThePage("n=" & i)
  If Value(req.GetValue("n")) = "[" & i & "]" Then total = total + 1
  Set req = Nothing
Next
WScript.Echo "200 pages dropped first, values right: " & total
WScript.Echo "END"
