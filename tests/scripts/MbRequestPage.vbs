' MbRequest on a page: the ASP page double (QvAspPage.dll) serves a posted
' body, as an ASP host does, and the script reads the fields.
Set field = CreateObject("QuorvelUtil.QvData")
Function Value(data)
  field.LoadBinary data
  Value = "[" & field.GetString & "]"
End Function

Sub ReadBody(body)
  Set page = CreateObject("QuorvelTest.AspPage")
  page.Body = body
  Set req = CreateObject("QuorvelUtil.MbRequest")
  req.OnStartPage page
  req.BinaryRead
  line = body & " -> " & req.GetNumParams & ":"
  For i = 0 To req.GetNumParams - 1
    line = line & " " & req.GetNameByIndex(i) & "=" & Value(req.GetValueByIndex(i))
  Next
  WScript.Echo line
  req.OnEndPage
End Sub

ReadBody "a=1&b=2"
ReadBody "x=hello+world%21"
ReadBody "name=&=v"
ReadBody "a&b=c"
ReadBody "x=1&flag"
ReadBody "p=100%&q=%4&r=%25"
ReadBody "no fields here"

Set page = CreateObject("QuorvelTest.AspPage")
page.Body = "k=v&k=w"
Set req = CreateObject("QuorvelUtil.MbRequest")
req.OnStartPage page
req.BinaryRead
WScript.Echo "GetValue k: " & Value(req.GetValue("k")) & ", K: " & Value(req.GetValue("K"))
req.BinaryRead
WScript.Echo "second BinaryRead: " & req.GetNumParams & " fields, the body still " & Value(req.GetData)
req.OnEndPage
req.BinaryRead
WScript.Echo "after OnEndPage: " & req.GetNumParams & " fields, BinaryRead reads nothing"
Set req = Nothing
Set page = Nothing
WScript.Echo "END"
