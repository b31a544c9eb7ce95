// QuorvelCSP from JScript: provider switches, the types that cannot take a
// named container along, and the summary line.
var csp = new ActiveXObject("QuorvelUtil.QuorvelCSP");
var user = csp.KeyContainerName;
function anonymous(text) { return text.replace("," + user + ",", ",<user>,"); }

WScript.Echo(anonymous(csp.Serialize()));
csp.SetProviderMicrosoftStrong();
WScript.Echo(anonymous(csp.Serialize()) + " " + csp.EncryptAlgorithm + "/" + csp.EncryptNumBits);
WScript.Echo("RC4 of 128 bits: " + csp.HasEncryptAlgorithm("rc4", 128) + ", selected " + csp.SetEncryptAlgorithm("RC4"));
csp.SetProviderMicrosoftRsaAes();
WScript.Echo(anonymous(csp.Serialize()) + ", type " + csp.ProviderType + ", kept " + csp.EncryptAlgorithm);
var log = csp.LastErrorText.split("\r\n");
WScript.Echo("log ends: " + log[log.length - 3] + " / " + log[log.length - 2]);
csp.ProviderName = "Microsoft Base DSS Cryptographic Provider";
WScript.Echo("DSS: \"" + csp.Serialize() + "\", type " + csp.ProviderType);
csp.SetProviderMicrosoftBase();
WScript.Echo(anonymous(csp.Serialize()) + " " + csp.EncryptAlgorithm + "/" + csp.EncryptNumBits);
try {
  csp.ProviderName = null;
  WScript.Echo("null name: " + csp.ProviderName);
} catch (err) {
  WScript.Echo("null name refused: " + (err.number >>> 0).toString(16));
}
WScript.Echo("END");
