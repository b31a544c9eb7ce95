' QvDataArray in VBScript: it keeps references, so an object added is the
' very object the script holds, and it lives on while the array has it.
Set arr = CreateObject("QuorvelUtil.QvDataArray")
Set d = CreateObject("QuorvelUtil.QvData")
d.LoadBinary "abc"
arr.AddObject d
arr.AddObject d
WScript.Echo "Count " & arr.Count
WScript.Echo "same object: " & (arr.GetObject(0) Is d) & " " & (arr.GetObject(1) Is d)
d.LoadBinary "abcdef"
WScript.Echo "change seen through the array: " & arr.GetObject(1).NumBytes
' NOTE: Wine's VBScript crashes in TypeName(Nothing), so Is Nothing it is.
WScript.Echo "out of range is Nothing: " & (arr.GetObject(2) Is Nothing) & " " & (arr.GetObject(-1) Is Nothing)

Set d2 = CreateObject("QuorvelUtil.QvData")
d2.LoadBinary CLng(7)
arr.AddObject d2
Set d2 = Nothing
WScript.Echo "held only by the array: " & arr.GetObject(2).GetLong(0)
arr.RemoveObject 0
arr.RemoveObject 99
WScript.Echo "after RemoveObject 0: Count " & arr.Count & ", first is d: " & (arr.GetObject(0) Is d)

Set kept = arr.GetObject(1)
Set arr = Nothing
WScript.Echo "outlives the array: " & kept.GetLong(0) & " " & d.NumBytes

Set arr = CreateObject("QuorvelUtil.QvDataArray")
On Error Resume Next
arr.AddObject CreateObject("Scripting.Dictionary")
WScript.Echo "a Dictionary is refused: " & (Err.Number <> 0) & ", Count " & arr.Count
Err.Clear
On Error Goto 0
For i = 1 To 3
  arr.AddObject CreateObject("QuorvelUtil.QvData")
Next
WScript.Echo "Count " & arr.Count
WScript.Echo "END"
