// QvData in JScript, which passes every argument by value: numbers as
// VT_I4 or VT_R8, true as VT_BOOL, strings as BSTRs.
var d = new ActiveXObject("QuorvelUtil.QvData");
WScript.Echo("new: NumBytes " + d.NumBytes + ", Crlf " + d.Crlf + ", Base64LineLength " + d.Base64LineLength);
d.Crlf = -1;
d.Base64LineLength = 5;
WScript.Echo(d.Crlf);
WScript.Echo(d.Base64LineLength);
d.Base64LineLength = -2147483648;
WScript.Echo("Base64LineLength after the lowest long: " + d.Base64LineLength);

var cases = [["258", 258], ["true", true], ["1.5", 1.5], ["3e9", 3e9], ["'AB'", "AB"], ["null", null]];
for (var i = 0; i < cases.length; i++) {
  d.LoadBinary(cases[i][1]);
  WScript.Echo("LoadBinary(" + cases[i][0] + "): " + d.NumBytes + " bytes, GetLong " + d.GetLong(0) +
               ", GetUnsignedWord " + d.GetUnsignedWord(0));
}

d.LoadBinary(String.fromCharCode(0x3b1, 0xe9));
WScript.Echo("alpha e-acute: " + d.GetUnsignedWord(0).toString(16) + " " + d.GetUnsignedWord(2).toString(16));
WScript.Echo("big-endian long: " + d.GetLongBigEndian(0) + ", byte 1: " + d.GetByte(1));

var e = new ActiveXObject("QuorvelUtil.QvData");
e.LoadBinary(d.GetChunk(2, 2));
WScript.Echo("chunk handed back: " + e.NumBytes + " bytes, " + e.GetUnsignedWord(0).toString(16));
WScript.Echo("chunk past the end: " + (d.GetChunk(4, 1) === null));

try {
  d.Crlf = "abc";
} catch (err) {
  WScript.Echo("Crlf = 'abc': " + (err.number >>> 0).toString(16));
}
try {
  d.GetByte();
} catch (err) {
  WScript.Echo("GetByte(): " + (err.number >>> 0).toString(16));
}
WScript.Echo("END");
