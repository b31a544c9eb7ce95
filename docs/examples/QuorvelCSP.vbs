' QuorvelCSP: what the machine's Base cryptographic provider offers.
Set csp = CreateObject("QuorvelUtil.QuorvelCSP")
WScript.Echo "ProviderName: " & csp.ProviderName
WScript.Echo "ProviderType: " & csp.ProviderType
WScript.Echo "selected: " & csp.HashAlgorithm & " (" & csp.HashNumBits & " bits), " & _
             csp.EncryptAlgorithm & " (" & csp.EncryptNumBits & " bits)"
Dim i, hashes
For i = 0 To csp.NumHashAlgorithms - 1
  hashes = hashes & " " & csp.GetHashAlgorithm(i)
Next
WScript.Echo csp.NumHashAlgorithms & " hash algorithms:" & hashes
WScript.Echo "HasHashAlgorithm(""MD5"", 128): " & csp.HasHashAlgorithm("MD5", 128)
WScript.Echo "SetHashAlgorithm(""md5""): " & csp.SetHashAlgorithm("md5") & " bits, now " & csp.HashAlgorithm
WScript.Echo "SetHashAlgorithm(""none""): " & csp.SetHashAlgorithm("none") & ", still " & csp.HashAlgorithm
csp.ProviderName = "No Such Provider"
WScript.Echo "after naming a missing provider: " & csp.ProviderName
records = csp.LastErrorText
WScript.Echo "the log begins: " & Left(records, InStr(records, vbCrLf) - 1)
WScript.Echo "END"
