' Run as: cscript BitnessSettings.vbs write NAME VALUE, or read NAME.
' Writes or reads one setting of company QvBitness, application Shared, with
' whichever QuorvelUtil.dll the host's bitness loads, and prints the host's
' architecture (x86 or AMD64) with what it did.
Set settings = CreateObject("QuorvelUtil.AppSettings")
settings.Company = "QvBitness"
settings.AppName = "Shared"
host = CreateObject("WScript.Shell").Environment("Process")("PROCESSOR_ARCHITECTURE")
Set args = WScript.Arguments
If args(0) = "write" Then
  settings.SetAppSetting args(1), args(2)
  WScript.Echo host & " wrote " & args(1) & " = " & args(2)
Else
  WScript.Echo host & " read " & args(1) & " = " & settings.GetAppSetting(args(1))
End If
