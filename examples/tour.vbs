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

' The strings of a QvStringArray, one per line of output, with line
' breaks inside a string shown as <CR> and <LF>.
Sub ShowStrings(list)
  Dim i
  For i = 0 To list.Count - 1
    Show "  " & i & ": " & Replace(Replace(list.GetString(i), vbCr, "<CR>"), vbLf, "<LF>")
  Next
End Sub

WScript.Echo "QvStringArray: an ordered list of strings"
Set names = CreateObject("QuorvelUtil.QvStringArray")
Show "a new list: Count " & names.Count & ", Unique " & names.Unique & ", Trim " & names.Trim & ", Crlf " & names.Crlf
For Each name In Array("oak", "elm", "oak", "ash")
  names.Append name
Next
Show "Append oak, elm, oak, ash keeps " & names.Count & " (Unique drops the second oak)"
names.Trim = 1
names.Append "   birch  "
names.Append "two" & vbLf & "lines"
Show "with Trim 1, ""   birch  "" is held trimmed; a bare LF is held as CR LF (Crlf 1):"
ShowStrings names
Show "Contains(""birch"") " & names.Contains("birch") & ", Contains(""   birch  "") " & names.Contains("   birch  ") & _
     " (lookups take the text as given)"
names.Sort 1
Show "Sort 1 (byte order):"
ShowStrings names
Show "Find(""oak"", 0) " & names.Find("oak", 0) & ", Find(""pine"", 0) " & names.Find("pine", 0)
packed = names.Serialize
Show "Serialize, one printable line (Base64 pieces between commas): " & Replace(packed, vbCrLf, "<CR><LF>")
Set copy = CreateObject("QuorvelUtil.QvStringArray")
copy.AppendSerialized packed
Show "AppendSerialized of it into a new list gives " & copy.Count & " strings back; Serialize again is the same: " & _
     (copy.Serialize = packed)
Set felled = CreateObject("QuorvelUtil.QvStringArray")
felled.Append "elm"
felled.Append "oak"
copy.Subtract felled
Show "Subtract [elm, oak] leaves " & copy.Count & ":"
ShowStrings copy
Set fso = CreateObject("Scripting.FileSystemObject")
listFile = fso.GetSpecialFolder(2).Path & "\qv-tour-trees.txt"
Show "SaveToFile: " & names.SaveToFile(listFile) & ", " & fso.GetFile(listFile).Size & " bytes in text form"
Set loaded = CreateObject("QuorvelUtil.QvStringArray")
loaded.Append "yew"
Show "LoadFromFile appends the file's non-blank lines to [yew]: " & loaded.LoadFromFile(listFile) & ", Count " & loaded.Count
ShowStrings loaded
fso.DeleteFile listFile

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

WScript.Echo "QvData: text, codings and files"
Set page = CreateObject("QuorvelUtil.QvData")
Show "Version " & page.Version
page.LoadString "Dear reader," & vbLf & "tea for two = a bargain.  "
Show "LoadString of two lines makes " & page.NumBytes & " bytes (Crlf 1: the LF became CR LF)"
page.AppendString vbCrLf & "-- the end"
Show "GetString, line by line:"
For Each line In Split(page.GetString, vbCrLf)
  Show "  | " & line
Next
Show "GetSubString(5, 6): " & page.GetSubString(5, 6)
page.Base64LineLength = 32
Show "GetBase64 with Base64LineLength 32:"
For Each line In Split(page.GetBase64, vbCrLf)
  If line <> "" Then Show "  | " & line
Next
Set copy = CreateObject("QuorvelUtil.QvData")
copy.LoadBase64 page.GetBase64
Show "LoadBase64 of it gives the same text back: " & (copy.GetString = page.GetString)
Show "GetQuotedPrintable:"
For Each line In Split(page.GetQuotedPrintable, vbCrLf)
  Show "  | " & line
Next
copy.LoadQuotedPrintable page.GetQuotedPrintable
Show "LoadQuotedPrintable of it gives the same " & copy.NumBytes & " bytes back: " & (copy.GetString = page.GetString)
copy.LoadString "caf" & Chr(233)
Show "GetQuotedPrintable of ""caf"" & Chr(233): " & copy.GetQuotedPrintable
Show "HtmlEscape(""<p class=""""x"""">&</p>""): " & page.HtmlEscape("<p class=""x"">&</p>")

Set fso = CreateObject("Scripting.FileSystemObject")
saved = fso.GetSpecialFolder(2).Path & "\qv-tour-letter.txt"
Show "SaveToFile """ & saved & """: " & page.SaveToFile(saved)
Set loaded = CreateObject("QuorvelUtil.QvData")
Show "LoadFile of it into a new object: " & loaded.LoadFile(saved) & ", " & loaded.NumBytes & " bytes, filename " & loaded.filename
fso.DeleteFile saved
temp = page.SaveToTempFile("letter.txt")
Show "SaveToTempFile(""letter.txt"") wrote " & temp
Show "  and a second call another name: " & (page.SaveToTempFile("letter.txt") <> temp)
fso.DeleteFile page.filename
fso.DeleteFile temp
Show "LoadFile of a missing file: " & loaded.LoadFile("C:\tour\no-such-letter.txt") & "; its LastErrorText:"
For Each line In Split(loaded.LastErrorText, vbCrLf)
  If line <> "" Then Show "  | " & line
Next

WScript.Echo "QuorvelCSP: the machine's cryptographic providers"
Set csp = CreateObject("QuorvelUtil.QuorvelCSP")
Show "a new object opens " & csp.ProviderName & " (type " & csp.ProviderType & ")"
Show "  on the key container " & csp.KeyContainerName & ", named after the user"
Show csp.NumEncryptAlgorithms & " encryption algorithms:"
For i = 0 To csp.NumEncryptAlgorithms - 1
  Show "  " & csp.GetEncryptionAlgorithm(i) & ", " & csp.GetEncryptionNumBits(i) & " bits"
Next
Show csp.NumHashAlgorithms & " hash algorithms:"
For i = 0 To csp.NumHashAlgorithms - 1
  Show "  " & csp.GetHashAlgorithm(i) & ", " & csp.GetHashNumBits(i) & " bits"
Next
Show "selected by default: hash " & csp.HashAlgorithm & ", encryption " & csp.EncryptAlgorithm & "/" & csp.EncryptNumBits
Show "Serialize: " & csp.Serialize
csp.SetProviderMicrosoftEnhanced
Show "SetProviderMicrosoftEnhanced: " & csp.ProviderName & ", " & csp.NumEncryptAlgorithms & " ciphers, " & _
     csp.EncryptAlgorithm & " now " & csp.EncryptNumBits & " bits"
csp.ProviderName = "Gemplus GemSAFE Card CSP v1.0"
Show "switching to a provider this machine lacks keeps " & csp.ProviderName & "; LastErrorText" & _
     " (records pile up until SetProviderMicrosoftEnhanced clears them):"
For Each line In Split(csp.LastErrorText, vbCrLf)
  If line <> "" Then Show "  | " & line
Next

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

WScript.Echo "AppSettings: settings per company and application"
Set prefs = CreateObject("QuorvelUtil.AppSettings")
prefs.Company = "Quorvel Tour"
prefs.AppName = "Demo"
prefs.SetAppSetting "Greeting", "hello again"
prefs.SetAppSetting "  Visits  ", 3
Set other = CreateObject("QuorvelUtil.AppSettings")
other.Company = "quorvel tour"
other.AppName = "DEMO"
Show "written by one object, read by another: " & other.GetAppSetting("Greeting") & ", Visits " & other.GetAppSetting("Visits")
Show "they live in the registry, HKEY_LOCAL_MACHINE\Software\" & prefs.Company & "\" & prefs.AppName & ":"
' In the 32-bit registry view, whichever DLL a host loads: a 64-bit host
' (this script's, when PROCESSOR_ARCHITECTURE is not x86) sees that view's
' Software key below Wow6432Node.
Set shell = CreateObject("WScript.Shell")
software = "HKLM\Software\"
If shell.Environment("Process")("PROCESSOR_ARCHITECTURE") <> "x86" Then software = "HKLM\Software\Wow6432Node\"
Show "  RegRead of Greeting there (" & software & "): " & shell.RegRead(software & "Quorvel Tour\Demo\Greeting")
Show "a setting never written reads as """ & other.GetAppSetting("Never") & """"

WScript.Echo "MbRequest: the fields of a posted form"
' A value as quoted text when it is plain ASCII (the console shows no more).
Function AsciiText(data)
  Dim i
  AsciiText = """" & data.GetString & """"
  For i = 0 To data.NumBytes - 1
    If data.GetUnsignedByte(i) > 126 Then AsciiText = "(not ASCII)"
  Next
End Function
' Outside a web server the page context is the tests' ASP page double, whose Request
' serves the body given here as the bytes a browser posted.
Set page = CreateObject("QuorvelTest.AspPage")
page.Body = "name=Ann+O%27Neil&drink=tea&drink=cr%C3%A8me&note=100%25+sure&a%26b=x%3Dy&empty="
Set req = CreateObject("QuorvelUtil.MbRequest")
Show "before OnStartPage: GetNumParams " & req.GetNumParams & ", BinaryRead does nothing"
req.BinaryRead
req.OnStartPage page
req.BinaryRead
Show "after BinaryRead: GetNumParams " & req.GetNumParams
Set field = CreateObject("QuorvelUtil.QvData")
For i = 0 To req.GetNumParams - 1
  field.LoadBinary req.GetValueByIndex(i)
  Show "  [" & i & "] " & req.GetNameByIndex(i) & " = " & AsciiText(field) & " (" & field.NumBytes & " bytes: " & HexBytes(field) & ")"
Next
field.LoadBinary req.GetValue("drink")
Show "GetValue(""drink"") finds the first: " & field.GetString
field.LoadBinary req.GetValue("Drink")
Show "GetValue(""Drink"") compares exactly: " & field.GetString
Show "GetDataQP: " & req.GetDataQP
req.BinaryRead
Show "a second BinaryRead parses the whole body again: GetNumParams " & req.GetNumParams
req.OnEndPage
Show "after OnEndPage the fields stay: GetNumParams " & req.GetNumParams

WScript.Echo "END"
