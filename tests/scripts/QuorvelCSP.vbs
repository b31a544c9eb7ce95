' QuorvelCSP from VBScript: the Base provider's lists and defaults, names
' passed in script variables (by reference), a failed switch and its log, a
' key container made and listed. The user's name, which the default
' container takes, is printed as <user>.
Set csp = CreateObject("QuorvelUtil.QuorvelCSP")
user = csp.KeyContainerName
Function Anonymous(text)
  Anonymous = Replace(Replace(text, "," & user & ",", ",<user>,"), ">" & user & "<", "><user><")
End Function

WScript.Echo csp.ProviderName & ", type " & csp.ProviderType
WScript.Echo "ciphers " & csp.NumEncryptAlgorithms & ", hashes " & csp.NumHashAlgorithms
For i = 0 To csp.NumEncryptAlgorithms
  WScript.Echo "  cipher " & i & ": """ & csp.GetEncryptionAlgorithm(i) & """ " & csp.GetEncryptionNumBits(i)
Next
WScript.Echo "  hash 0: " & csp.GetHashAlgorithm(0) & " " & csp.GetHashNumBits(0)
WScript.Echo "selected " & csp.HashAlgorithm & " (" & Hex(csp.HashAlgorithmID) & ") and " & _
             csp.EncryptAlgorithm & "/" & csp.EncryptNumBits & " (" & Hex(csp.EncryptAlgorithmID) & ")"
WScript.Echo Anonymous(csp.Serialize)

name = " md5 "
WScript.Echo "HasHashAlgorithm("" md5 "", 128) " & csp.HasHashAlgorithm(name, 128) & ", with 160 " & csp.HasHashAlgorithm(name, 160)
WScript.Echo "SetHashAlgorithm("" md5 "") " & csp.SetHashAlgorithm(name) & ", now " & csp.HashAlgorithm
WScript.Echo "SetEncryptAlgorithm(""AES"") " & csp.SetEncryptAlgorithm("AES") & ", still " & csp.EncryptAlgorithm

csp.ProviderName = "No Such Provider"
WScript.Echo "after a failed switch: " & csp.ProviderName
WScript.Echo csp.LastErrorText

csp.SetProviderMicrosoftEnhanced
WScript.Echo Anonymous(csp.Serialize) & ", hash still " & csp.HashAlgorithm & ", " & csp.EncryptAlgorithm & "/" & csp.EncryptNumBits
WScript.Echo Anonymous(csp.LastErrorXml)

box = "ScriptBox"
csp.KeyContainerName = box
WScript.Echo "KeyContainerName " & csp.KeyContainerName
Set names = csp.GetKeyContainerNames
WScript.Echo "listed: " & names.Contains("ScriptBox") & " " & names.Contains(user) & ", " & TypeName(names)
WScript.Echo "END"
