' A tour of QuorvelUtil: each class at work the way an ASP page would use
' it, printing what happens. Run it with scripts/demo, which builds and
' registers the DLL first.

Sub Show(text)
  WScript.Echo "  " & text
End Sub

' The bytes of a QvData object, as hex.
Function HexBytes(data)
  Dim i, text
  For i = 0 To data.NumBytes - 1
    text = text & Right("0" & Hex(data.GetUnsignedByte(i)), 2) & " "
  Next
  HexBytes = Trim(text)
End Function

WScript.Echo "QvData: a byte buffer for scripts"
Set data = CreateObject("QuorvelUtil.QvData")
Show "a new object holds " & data.NumBytes & " bytes, Crlf " & data.Crlf & ", Base64LineLength " & data.Base64LineLength
data.Crlf = -1
data.Base64LineLength = 5
Show "Crlf = -1 reads back " & data.Crlf & "; Base64LineLength = 5 reads back " & data.Base64LineLength

greeting = "Hi!"
data.LoadBinary greeting
Show "LoadBinary ""Hi!"" takes the string's UTF-16 bytes: " & HexBytes(data)
data.LoadBinary CLng(&H04030201)
Show "LoadBinary of the long &H04030201: " & HexBytes(data)
Show "  GetLong(0) " & data.GetLong(0) & ", GetLongBigEndian(0) " & data.GetLongBigEndian(0) & _
     ", GetWord(1) " & data.GetWord(1) & ", GetByte(3) " & data.GetByte(3)
Show "  GetLong(1) " & data.GetLong(1) & " (fewer than 4 bytes left there)"

Set record = CreateObject("QuorvelUtil.QvData")
record.LoadBinary "header:body"
Set body = CreateObject("QuorvelUtil.QvData")
body.LoadBinary record.GetChunk(14, -1)
Show "GetChunk(14, -1) of ""header:body"" hands " & body.NumBytes & " bytes to another object: " & HexBytes(body)
Show "GetChunk past the end is Null: " & IsNull(record.GetChunk(100, 1))

WScript.Echo "QvDataArray: several buffers under one variable"
Set list = CreateObject("QuorvelUtil.QvDataArray")
list.AddObject data
list.AddObject body
list.AddObject data
Show "Count " & list.Count & "; slots 0 and 2 hold the very same object: " & (list.GetObject(0) Is list.GetObject(2))
data.LoadBinary "changed"
Show "after changing data, slot 2 holds " & list.GetObject(2).NumBytes & " bytes"
Set body = Nothing
Show "released by the page, still held by the array: " & HexBytes(list.GetObject(1))
list.RemoveObject 0
Show "RemoveObject 0 leaves Count " & list.Count & ", and the first slot now holds " & list.GetObject(0).NumBytes & " bytes"
Show "GetObject(5) is Nothing: " & (list.GetObject(5) Is Nothing)

WScript.Echo "END"
