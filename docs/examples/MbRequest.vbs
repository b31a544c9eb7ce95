' MbRequest reading a posted form. On a web server ASP hands the page to
' the object itself; here the library's ASP page double stands in for it
' and serves the body a browser would have posted.
Set page = CreateObject("QuorvelTest.AspPage")
page.Body = "name=Ann+O%27Neil&drink=tea&drink=coffee&note=100%25+sure&empty="
Set req = CreateObject("QuorvelUtil.MbRequest")
req.OnStartPage page
req.BinaryRead
WScript.Echo "GetNumParams " & req.GetNumParams
' Values are byte arrays: a QvData turns them into text.
Set field = CreateObject("QuorvelUtil.QvData")
For i = 0 To req.GetNumParams - 1
  field.LoadBinary req.GetValueByIndex(i)
  WScript.Echo "  " & req.GetNameByIndex(i) & " = [" & field.GetString & "]"
Next
field.LoadBinary req.GetValue("drink")
WScript.Echo "GetValue(""drink"") finds the first: " & field.GetString
field.LoadBinary req.GetValue("Drink")
WScript.Echo "GetValue(""Drink"") compares exactly: " & field.GetString
WScript.Echo "GetValueByIndex(4) of the empty value is Null: " & IsNull(req.GetValueByIndex(4))
req.OnEndPage
WScript.Echo "END"
