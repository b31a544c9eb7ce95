// QvStringArray in JScript: duplicates, Unicode text, Serialize and
// AppendSerialized, Sort, Find, set operations, files and a failed load.
function listed(list) {
  var parts = [];
  for (var i = 0; i < list.Count; i++) parts.push(escape(list.GetString(i)));
  return "[" + parts.join("|") + "]";
}
var a = new ActiveXObject("QuorvelUtil.QvStringArray");
a.Append("a");
a.Append("a");
a.Unique = 0;
a.Append("a");
WScript.Echo("unique then not: Count " + a.Count);
a.Unique = true;
WScript.Echo("Unique true: Count " + a.Count);
a.Append("caf" + String.fromCharCode(0xe9));
a.Append(String.fromCharCode(0x3b1, 0x3b2));
WScript.Echo("cafe and Greek through code page 1252: " + listed(a));

var b = new ActiveXObject("QuorvelUtil.QvStringArray");
b.Unique = 0;
b.Append("abc");
b.Append("");
b.Append("hello");
var packed = b.Serialize();
WScript.Echo("Serialize: " + packed);
var c = new ActiveXObject("QuorvelUtil.QvStringArray");
c.AppendSerialized(packed);
c.AppendSerialized(",");
WScript.Echo("AppendSerialized, then a lone comma: " + listed(c));

c.Sort(0);
WScript.Echo("Sort(0): " + listed(c) + ", Find(abc, 0) " + c.Find("abc", 0));
c.Union(c);
WScript.Echo("Union with itself, unique on: " + listed(c));
c.Intersect(c);
WScript.Echo("Intersect with itself: " + listed(c));
c.Subtract(b);
WScript.Echo("Subtract [abc||hello]: Count " + c.Count);

var fso = new ActiveXObject("Scripting.FileSystemObject");
var path = fso.GetSpecialFolder(2).Path + "\\qv-strings-js.txt";
WScript.Echo("SaveToFile " + a.SaveToFile(path));
var d = new ActiveXObject("QuorvelUtil.QvStringArray");
WScript.Echo("LoadFromFile " + d.LoadFromFile(path) + ": " + listed(d));
fso.DeleteFile(path);
try {
  d.LoadFromFile("C:\\no\\such\\folder\\list.txt");
  WScript.Echo("no error");
} catch (err) {
  WScript.Echo("LoadFromFile of a missing file: " + (err.number >>> 0).toString(16) + ", Count " + d.Count);
}
WScript.Echo("END");
