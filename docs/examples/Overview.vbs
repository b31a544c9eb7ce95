' A first script: create an object by its ProgID, put text in, read it
' back in another form.
Set data = CreateObject("QuorvelUtil.QvData")
data.LoadString "Hello, world"
WScript.Echo "QuorvelUtil " & data.Version & " holds " & data.NumBytes & " bytes"
WScript.Echo "as Base64: " & Replace(data.GetBase64, vbCrLf, "")
Set copy = CreateObject("QuorvelUtil.QvData")
copy.LoadBase64 data.GetBase64
WScript.Echo "decoded again: " & copy.GetString
WScript.Echo "END"
