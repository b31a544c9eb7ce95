// AppSettings in JScript: settings survive the object, are shared by
// objects of the same company and application, and never raise errors.
var settings = new ActiveXObject("QuorvelUtil.AppSettings");
settings.Company = "QvScenario";
settings.AppName = "Js";
settings.SetAppSetting("Greeting", "hello from JScript");
settings = null;
var again = new ActiveXObject("QuorvelUtil.AppSettings");
again.Company = "QvScenario";
again.AppName = "JS";
WScript.Echo("after the writer is gone: " + again.GetAppSetting("Greeting"));
again.SetAppSetting("Unicode", String.fromCharCode(0xe9, 0x3b1));
WScript.Echo("a character outside the code page is lost: " + escape(again.GetAppSetting("Unicode")));
again.SetAppSetting("Greeting", "replaced");
WScript.Echo("the last write wins: " + again.GetAppSetting("Greeting"));
WScript.Echo("never set: [" + again.GetAppSetting("Never") + "] " + typeof again.GetAppSetting("Never"));
again.SetAppSetting("Flag", true);
WScript.Echo("true is stored as: " + again.GetAppSetting("Flag"));
try {
  again.SetAppSetting("Null", null);
  WScript.Echo("null: stored as [" + again.GetAppSetting("Null") + "]");
} catch (err) {
  WScript.Echo("null refused: " + (err.number >>> 0).toString(16));
}
WScript.Echo("END");
