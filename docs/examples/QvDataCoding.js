// QvData's codings and files: Base64, quoted-printable, HTML escaping, and
// the content written to a file and read back.
var data = new ActiveXObject("QuorvelUtil.QvData");
data.LoadString("caf\u00e9 = 100% sure");
WScript.Echo("Base64: " + data.GetBase64().replace(/\r\n/g, ""));
WScript.Echo("quoted-printable: " + data.GetQuotedPrintable());
WScript.Echo("HtmlEscape: " + data.HtmlEscape("<b>\"fish\" & chips</b>"));

var fso = new ActiveXObject("Scripting.FileSystemObject");
var name = fso.GetSpecialFolder(2).Path + "\\qv-example.txt";
WScript.Echo("SaveToFile: " + data.SaveToFile(name));
var back = new ActiveXObject("QuorvelUtil.QvData");
WScript.Echo("LoadFile: " + back.LoadFile(name) + ", " + back.NumBytes + " bytes, the same text: " +
             (back.GetString() == data.GetString()));
fso.DeleteFile(name);
WScript.Echo("LoadFile of the deleted file: " + back.LoadFile(name));
WScript.Echo("the log says: " + back.LastErrorText.split("\r\n")[0]);

var temp = data.SaveToTempFile("report.txt");
WScript.Echo("SaveToTempFile names report_????.txt: " + /\\report_[A-Z0-9]{4}\.txt$/.test(temp));
fso.DeleteFile(temp);
WScript.Echo("END");
