' Creates every class by both of its ProgIDs with whichever QuorvelUtil.dll
' the host's bitness loads, and prints one line per ProgID: the host's
' architecture (x86 or AMD64), the ProgID, and "created" or the error number.
On Error Resume Next
host = CreateObject("WScript.Shell").Environment("Process")("PROCESSOR_ARCHITECTURE")
For Each name In Array("QvStringArray", "QvData", "QuorvelCSP", "AppSettings", "MbRequest", "QvDataArray")
  For Each progId In Array("QuorvelUtil." & name, "QuorvelUtil." & name & ".1")
    Err.Clear
    Set created = CreateObject(progId)
    If Err.Number = 0 Then
      WScript.Echo host & " " & progId & " created"
    Else
      WScript.Echo host & " " & progId & " error " & Err.Number
    End If
    Set created = Nothing
  Next
Next
WScript.Echo "END"
