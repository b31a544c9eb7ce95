// QvStringArray as a set, and as the lines of a text file.
function list() {
  var a = new ActiveXObject("QuorvelUtil.QvStringArray");
  for (var i = 0; i < arguments.length; i++) a.Append(arguments[i]);
  return a;
}
function show(title, a) {
  var items = [];
  for (var i = 0; i < a.Count; i++) items.push(a.GetString(i));
  WScript.Echo(title + ": " + items.join(", "));
}

var fruit = list("apple", "pear", "plum");
fruit.Union(list("plum", "fig"));
show("Union adds what is new", fruit);
fruit.Intersect(list("fig", "pear", "kiwi"));
show("Intersect keeps what both hold", fruit);
fruit.Subtract(list("pear"));
show("Subtract removes", fruit);
fruit.Intersect(fruit);
show("Intersect with itself keeps the list", fruit);

var fso = new ActiveXObject("Scripting.FileSystemObject");
var name = fso.GetSpecialFolder(2).Path + "\\qv-example-lines.txt";
var file = fso.CreateTextFile(name, true);
file.Write("  first line\r\n\r\nsecond\r\n\tthird\r\n");
file.Close();
var lines = new ActiveXObject("QuorvelUtil.QvStringArray");
WScript.Echo("LoadFromFile: " + lines.LoadFromFile(name));
show("lines, trimmed, without the blank one", lines);
lines.Append("fourth");
WScript.Echo("SaveToFile: " + lines.SaveToFile(name));
WScript.Echo("the file now holds " + fso.GetFile(name).Size + " bytes");
fso.DeleteFile(name);
try {
  lines.LoadFromFile(name);
} catch (e) {
  WScript.Echo("LoadFromFile of a missing file fails: " + (e.number >>> 0).toString(16));
}
WScript.Echo("END");
