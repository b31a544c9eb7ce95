// QvDataArray in JScript: objects go in and come back as the same objects.
var arr = new ActiveXObject("QuorvelUtil.QvDataArray");
var d = new ActiveXObject("QuorvelUtil.QvData");
d.LoadBinary("abc");
arr.AddObject(d);
arr.AddObject(d);
WScript.Echo("Count " + arr.Count);
WScript.Echo("same object: " + (arr.GetObject(0) == d) + " " + (arr.GetObject(1) == d));
d.LoadBinary(1);
WScript.Echo("change seen through the array: " + arr.GetObject(1).NumBytes);
WScript.Echo("out of range is null: " + (arr.GetObject(2) == null));
arr.RemoveObject(0);
WScript.Echo("after RemoveObject(0): Count " + arr.Count);
try {
  arr.AddObject(null);
  WScript.Echo("null: Count " + arr.Count);
} catch (err) {
  WScript.Echo("null refused: " + (err.number >>> 0).toString(16) + ", Count " + arr.Count);
}
WScript.Echo("END");
