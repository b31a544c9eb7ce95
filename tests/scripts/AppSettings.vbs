' AppSettings in VBScript: a setting written by one object is read by
' another, key names are trimmed and values are not, failures are silent,
' and the settings are plain registry values (WScript.Shell sees them).
Set writer = CreateObject("QuorvelUtil.AppSettings")
WScript.Echo "a new object: Company [" & writer.Company & "], AppName [" & writer.AppName & "]"
writer.Company = "QvScenario"
writer.AppName = "Vbs"
writer.SetAppSetting "Greeting", "hello from VBScript"
Set reader = CreateObject("QuorvelUtil.AppSettings")
reader.Company = "QVSCENARIO"
reader.AppName = "vbs"
WScript.Echo "read by another object: " & reader.GetAppSetting("greeting")

writer.SetAppSetting "  Padded" & vbTab, "  spaced  "
WScript.Echo "key trimmed, value kept: [" & reader.GetAppSetting("Padded") & "]"
WScript.Echo "never set: [" & reader.GetAppSetting("Never") & "], TypeName " & TypeName(reader.GetAppSetting("Never"))
count = 42
writer.SetAppSetting "Count", count
WScript.Echo "a number is stored as text: " & reader.GetAppSetting("Count") & " (" & TypeName(reader.GetAppSetting("Count")) & ")"

' AppSettings keeps its keys in the 32-bit registry view, in both builds;
' a 64-bit script host sees that view's Software key below Wow6432Node.
Set shell = CreateObject("WScript.Shell")
software = "HKLM\Software\"
If shell.Environment("Process")("PROCESSOR_ARCHITECTURE") <> "x86" Then software = "HKLM\Software\Wow6432Node\"
WScript.Echo "RegRead of the value: " & shell.RegRead(software & "QvScenario\Vbs\Greeting")
shell.RegWrite software & "QvScenario\Vbs\Planted", 4276803, "REG_DWORD"
WScript.Echo "a DWORD planted as &H414243 reads as its bytes: " & reader.GetAppSetting("Planted")

writer.Company = ""
writer.AppName = "QvScenarioTop"
writer.SetAppSetting "Where", "under Software"
WScript.Echo "empty Company: " & shell.RegRead(software & "QvScenarioTop\Where")

On Error Resume Next
writer.SetAppSetting Null, "x"
WScript.Echo "Null as a key name: Err " & Err.Number
Err.Clear
On Error Goto 0
WScript.Echo "END"
