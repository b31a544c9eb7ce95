' QvDataArray holds references: a change to an object shows through every
' reference to it.
Set list = CreateObject("QuorvelUtil.QvDataArray")
Set a = CreateObject("QuorvelUtil.QvData")
Set b = CreateObject("QuorvelUtil.QvData")
a.LoadString "first"
b.LoadString "second"
list.AddObject a
list.AddObject b
list.AddObject a
WScript.Echo "Count " & list.Count
a.AppendString " (changed)"
WScript.Echo "GetObject(2) is a: " & list.GetObject(2).GetString
list.RemoveObject 0
WScript.Echo "after RemoveObject 0: Count " & list.Count & ", GetObject(0) is " & list.GetObject(0).GetString
WScript.Echo "GetObject(5) is Nothing: " & (list.GetObject(5) Is Nothing)
WScript.Echo "a lives on: " & a.GetString
WScript.Echo "END"
