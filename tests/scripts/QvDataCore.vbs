' QvData as a VBScript page uses it: settings, bytes from strings and
' numbers, typed readers, chunks handed back in, and the errors a script
' sees for arguments the members cannot take.
Set d = CreateObject("QuorvelUtil.QvData")
WScript.Echo "new: NumBytes " & d.NumBytes & ", Crlf " & d.Crlf & ", Base64LineLength " & d.Base64LineLength

d.Crlf = -1
d.Base64LineLength = 5
WScript.Echo d.Crlf
WScript.Echo d.Base64LineLength
d.Crlf = False
d.Base64LineLength = "100"
WScript.Echo "Crlf " & d.Crlf & ", Base64LineLength " & d.Base64LineLength

s = "AB"
d.LoadBinary s
WScript.Echo "string variable: " & d.NumBytes & " bytes: " & d.GetUnsignedByte(0) & " " & d.GetUnsignedByte(1) & " " & d.GetUnsignedByte(2) & " " & d.GetUnsignedByte(3)
d.LoadBinary 258
WScript.Echo "integer literal 258: " & d.NumBytes & " bytes, GetWord " & d.GetWord(0)
d.LoadBinary CLng(258)
WScript.Echo "CLng(258): " & d.NumBytes & " bytes, GetLong " & d.GetLong(0)
d.LoadBinary Empty
WScript.Echo "Empty: " & d.NumBytes & " bytes"

d.LoadBinary "" & Chr(255) & Chr(127)
WScript.Echo "readers on FF 00 7F 00: " & d.GetByte(0) & " " & d.GetUnsignedByte(0) & " " & d.GetWord(0) & " " & d.GetWordBigEndian(0) & " " & d.GetUWordBigEndian(0) & " " & d.GetLongBigEndian(0)
WScript.Echo "outside: " & d.GetByte(4) & " " & d.GetByte(-1) & " " & d.GetLong(1) & " " & d.GetLong(2147483647)

Set e = CreateObject("QuorvelUtil.QvData")
e.LoadBinary "xyz"
chunk = e.GetChunk(2, 4)
d.LoadBinary chunk
WScript.Echo "chunk of 4 from 2: " & d.NumBytes & " bytes, first " & d.GetUnsignedByte(0)
d.LoadBinary e.GetChunk(0, -1)
WScript.Echo "chunk to the end: " & d.NumBytes
WScript.Echo "chunk past the end is Null: " & IsNull(e.GetChunk(6, 1))
d.LoadBinary e.GetBinary
WScript.Echo "whole copy: " & d.NumBytes
a = Array(1, 2, 3)
d.LoadBinary a
WScript.Echo "script array: " & d.NumBytes

On Error Resume Next
d.Crlf = "abc"
WScript.Echo "Crlf = ""abc"": error " & Err.Number
Err.Clear
x = d.GetByte()
WScript.Echo "GetByte(): error " & Err.Number
Err.Clear
x = d.NoSuchMember
WScript.Echo "unknown member: error " & Err.Number
Err.Clear
On Error Goto 0
WScript.Echo "Crlf after refused put: " & d.Crlf
WScript.Echo "END"
