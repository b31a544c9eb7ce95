' QvData's text, coding and file members as a VBScript page uses them, and
' the error log that a failed load leaves behind.
Set d = CreateObject("QuorvelUtil.QvData")
WScript.Echo "new: Version " & d.Version & ", Description [" & d.Description & "], filename [" & d.filename & "], ContentType [" & d.ContentType & "]"
d.Description = "notes"
d.ContentType = "text/plain"
d.filename = "C:\data\in.txt"
WScript.Echo d.Description & " | " & d.ContentType & " | " & d.filename

d.LoadString "one" & vbLf & "two"
WScript.Echo "LoadString with Crlf 1: " & d.NumBytes & " bytes"
d.AppendString vbLf & "three"
d.PrependString "zero "
WScript.Echo "after Append and Prepend: " & d.NumBytes & " bytes; GetString " & Replace(d.GetString, vbCrLf, "|")
WScript.Echo "GetSubString(-3, 4): " & d.GetSubString(-3, 4) & "; GetSubString(100, 1): [" & d.GetSubString(100, 1) & "]"
d.Crlf = 0
d.LoadString "a" & vbCrLf & "b"
WScript.Echo "LoadString with Crlf 0: " & d.NumBytes & " bytes"

d.LoadString "Hello, world!"
b64 = d.GetBase64
WScript.Echo "GetBase64: " & Replace(b64, vbCrLf, "|")
d.LoadBase64 b64
WScript.Echo "LoadBase64 gives back: " & d.GetString
d.LoadString "price = 10" & Chr(128) & " "
qp = d.GetQuotedPrintable
WScript.Echo "GetQuotedPrintable: " & qp
d.LoadQuotedPrintable qp
WScript.Echo "LoadQuotedPrintable: " & d.NumBytes & " bytes"
d.LoadString "<b>"
WScript.Echo "GetHtmlEscapedQP: " & d.GetHtmlEscapedQP
WScript.Echo "HtmlEscape: " & d.HtmlEscape("<a href=""x"">&</a>")

Set fso = CreateObject("Scripting.FileSystemObject")
temp = fso.GetSpecialFolder(2).Path
Set shape = New RegExp
shape.Pattern = "^tour_[A-Z0-9]{4}\.txt$"
name = d.SaveToTempFile("tour.txt")
WScript.Echo "SaveToTempFile: in the temp folder " & (LCase(fso.GetParentFolderName(name)) = LCase(temp)) & ", named like tour_XXXX.txt " & shape.Test(fso.GetFileName(name)) & ", filename is the name " & (d.filename = name)
Set e = CreateObject("QuorvelUtil.QvData")
WScript.Echo "LoadFile of it: " & e.LoadFile(name) & ", " & e.NumBytes & " bytes: " & e.GetString
fso.DeleteFile name
WScript.Echo "SaveToFile: " & e.SaveToFile(temp & "\qv-script.txt") & ", LoadFile: " & e.LoadFile(temp & "\qv-script.txt")
fso.DeleteFile temp & "\qv-script.txt"

WScript.Echo "LoadFile of a missing file: " & e.LoadFile("C:\qv-no-such-dir\missing.txt")
lines = Split(e.LastErrorText, vbCrLf)
WScript.Echo lines(0)
WScript.Echo lines(1)
WScript.Echo "then a line that begins with ""osErrorInfo: "": " & (Left(lines(2), 13) = "osErrorInfo: ") & ", and nothing more: " & (UBound(lines) = 3)
html = e.LastErrorHtml
WScript.Echo "LastErrorHtml begins: " & Left(html, 27)
xml = e.LastErrorXml
WScript.Echo "LastErrorXml begins: " & Replace(Left(xml, 51), vbLf, "|")
WScript.Echo "END"
