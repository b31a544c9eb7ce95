' QvStringArray: a list that drops duplicates, trims, finds and sorts.
Sub ShowList(title, list)
  Dim i, line
  For i = 0 To list.Count - 1
    line = line & " [" & list.GetString(i) & "]"
  Next
  WScript.Echo title & ":" & line
End Sub

Set names = CreateObject("QuorvelUtil.QvStringArray")
For Each name In Array("oak", "elm", "oak", "Ash")
  names.Append name
Next
ShowList "Unique is on, so the second oak is dropped", names
names.Trim = 1
names.Append "  birch  "
ShowList "Trim 1 stores ""  birch  "" trimmed", names
WScript.Echo "Contains(""birch"") " & names.Contains("birch") & ", Contains(""  birch  "") " & names.Contains("  birch  ")
WScript.Echo "Find(""elm"", 0) " & names.Find("elm", 0) & ", Find(""pine"", 0) " & names.Find("pine", 0)
names.Sort 1
ShowList "Sort 1 (byte order: upper case first)", names
names.Prepend "first"
WScript.Echo "Pop gives [" & names.Pop & "], Count is now " & names.Count
packed = names.Serialize
WScript.Echo "Serialize: " & packed
Set copy = CreateObject("QuorvelUtil.QvStringArray")
copy.AppendSerialized packed
ShowList "AppendSerialized into a new list", copy
WScript.Echo "GetString(99) is empty: " & (copy.GetString(99) = "")
WScript.Echo "END"
