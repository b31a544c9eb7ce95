' MbRequest in VBScript outside an ASP page: with no page context it holds
' no fields, reads nothing and still answers every member normally.
Set req = CreateObject("QuorvelUtil.MbRequest")
WScript.Echo "GetNumParams " & req.GetNumParams
WScript.Echo "GetNameByIndex(0) is empty: " & (req.GetNameByIndex(0) = "") & ", length " & Len(req.GetNameByIndex(0))
req.BinaryRead
WScript.Echo "BinaryRead without a context returned; GetNumParams " & req.GetNumParams
WScript.Echo "GetData is Null: " & IsNull(req.GetData) & ", GetValueByIndex(0) is Null: " & IsNull(req.GetValueByIndex(0))
WScript.Echo "GetDataQP is empty: " & (req.GetDataQP = "")
' Byte arrays cannot be read in Wine's VBScript, but can be handed on.
Set d = CreateObject("QuorvelUtil.QvData")
d.LoadBinary req.GetValue("anything")
WScript.Echo "GetValue of a missing name: " & d.GetString
req.OnEndPage
WScript.Echo "OnEndPage without a start returned"

On Error Resume Next
req.OnStartPage Nothing
WScript.Echo "OnStartPage Nothing: " & Hex(Err.Number)
Err.Clear
' The component answers E_NOINTERFACE, which VBScript turns into its error
' 430 (&H1AE, "Class doesn't support Automation").
req.OnStartPage CreateObject("Scripting.Dictionary")
WScript.Echo "OnStartPage of an object that is no page context: " & Hex(Err.Number)
Err.Clear
On Error Goto 0
req.BinaryRead
WScript.Echo "after the failed starts GetNumParams " & req.GetNumParams
WScript.Echo "END"
