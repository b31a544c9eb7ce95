' QvStringArray in VBScript: duplicates, the line-end form, Find, Sort,
' the serialized form, a set operation with the array itself and with
' another array, files, and the error a failed load raises.
Function Listed(list)
  Dim i, text
  For i = 0 To list.Count - 1
    If i > 0 Then text = text & "|"
    text = text & Replace(Replace(list.GetString(i), vbCr, "<CR>"), vbLf, "<LF>")
  Next
  Listed = "[" & text & "]"
End Function

Set a = CreateObject("QuorvelUtil.QvStringArray")
WScript.Echo "new: Count " & a.Count & ", Unique " & a.Unique & ", Trim " & a.Trim & ", Crlf " & a.Crlf
a.Append "a"
a.Append "a"
WScript.Echo "a twice: Count " & a.Count
a.Unique = 0
a.Append "a"
WScript.Echo "Unique 0, a again: Count " & a.Count
a.Unique = True
WScript.Echo "Unique True: Count " & a.Count & ", Unique " & a.Unique

s = "x" & vbLf & "y"
a.Append s
WScript.Echo "x LF y is held as " & Listed(a) & "; Contains(x LF y) " & a.Contains(s) & ", Contains(x CR LF y) " & a.Contains("x" & vbCrLf & "y")
a.Crlf = 0
WScript.Echo "Crlf 0: " & Listed(a)
a.Trim = 1
a.Append "   padded   "
WScript.Echo "Trim 1: " & Listed(a) & ", Contains untrimmed " & a.Contains("   padded   ")

a.Clear
For Each w In Array("pear", "Apple", "fig", "apple", "Fig")
  a.Append w
Next
a.Sort 1
WScript.Echo "Sort 1: " & Listed(a)
a.Sort False
WScript.Echo "Sort False: " & Listed(a)
WScript.Echo "Find(fig, -5) " & a.Find("fig", -5) & ", Find(fig, 3) " & a.Find("fig", 3) & ", Find(fig, Count) " & a.Find("fig", a.Count)
a.InsertAt 1000, "kiwi"
a.InsertAt -1, "date"
WScript.Echo "InsertAt 1000 and -1: " & Listed(a)
WScript.Echo "Pop " & a.Pop & ", LastString " & a.LastString & ", GetString(99) [" & a.GetString(99) & "]"

Set b = CreateObject("QuorvelUtil.QvStringArray")
b.Unique = 0
b.Append "abc"
b.Append ""
b.Append "hello"
packed = b.Serialize
WScript.Echo "Serialize: " & packed
Set c = CreateObject("QuorvelUtil.QvStringArray")
c.Unique = 0
c.AppendSerialized packed
c.AppendSerialized packed
WScript.Echo "AppendSerialized twice: " & Listed(c)

c.Union c
WScript.Echo "Union with itself, unique off: " & Listed(c)
Set keep = CreateObject("QuorvelUtil.QvStringArray")
keep.Append "hello"
c.Intersect keep
WScript.Echo "Intersect with [hello]: " & Listed(c)
c.Subtract c
WScript.Echo "Subtract itself: Count " & c.Count
c.Union Nothing
WScript.Echo "Union Nothing: Count " & c.Count

Set fso = CreateObject("Scripting.FileSystemObject")
path = fso.GetSpecialFolder(2).Path & "\qv-strings.txt"
b.Append "two" & vbLf & "lines"
WScript.Echo "SaveToFile " & b.SaveToFile(path) & ", " & fso.GetFile(path).Size & " bytes"
Set d = CreateObject("QuorvelUtil.QvStringArray")
WScript.Echo "LoadFromFile " & d.LoadFromFile(path) & ": " & Listed(d)
fso.DeleteFile path

On Error Resume Next
r = d.LoadFromFile("C:\no\such\folder\list.txt")
WScript.Echo "LoadFromFile of a missing file: error " & Hex(Err.Number) & ", result [" & r & "], Count " & d.Count
Err.Clear
d.Union d.Count
WScript.Echo "Union of a number: error " & Err.Number
On Error GoTo 0
WScript.Echo "END"
