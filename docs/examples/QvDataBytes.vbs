' QvData as a byte buffer: text in, bytes out, numbers read at any offset.
Set data = CreateObject("QuorvelUtil.QvData")
data.LoadString "AB" & vbLf & "C"
' Crlf is on by default, so the bare LF is stored as CR LF.
WScript.Echo "NumBytes " & data.NumBytes & " (the LF became CR LF)"
Dim i, text
For i = 0 To data.NumBytes - 1
  text = text & Right("0" & Hex(data.GetUnsignedByte(i)), 2) & " "
Next
WScript.Echo "bytes: " & Trim(text)
WScript.Echo "GetWord(0) " & data.GetWord(0) & ", GetWordBigEndian(0) " & data.GetWordBigEndian(0)
WScript.Echo "GetLong(0) " & data.GetLong(0) & ", GetLong(3) " & data.GetLong(3) & " (fewer than 4 bytes left)"
WScript.Echo "GetSubString(0, 2) """ & data.GetSubString(0, 2) & """"
data.AppendString "!"
data.PrependString "<"
WScript.Echo "after PrependString and AppendString: " & Replace(Replace(data.GetString, vbCr, "\r"), vbLf, "\n")
data.LoadBinary CLng(258)
WScript.Echo "LoadBinary CLng(258) gives " & data.NumBytes & " bytes, GetLong(0) " & data.GetLong(0) & _
             ", GetUnsignedByte(1) " & data.GetUnsignedByte(1)
data.LoadBinary Empty
WScript.Echo "LoadBinary Empty empties it: NumBytes " & data.NumBytes & ", GetBinary is Null: " & IsNull(data.GetBinary)
WScript.Echo "END"
