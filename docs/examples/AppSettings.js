// AppSettings: named settings per company and application, kept in the
// registry, shared by every object (and program) that names them.
var settings = new ActiveXObject("QuorvelUtil.AppSettings");
settings.Company = "Example Company";
settings.AppName = "Reference";
settings.SetAppSetting("  Greeting  ", "  hello  ");
settings = null;

var again = new ActiveXObject("QuorvelUtil.AppSettings");
again.Company = "Example Company";
again.AppName = "Reference";
WScript.Echo("the name is trimmed, the value is not: [" + again.GetAppSetting("Greeting") + "]");
again.SetAppSetting("Greeting", "replaced");
WScript.Echo("the last write wins: " + again.GetAppSetting("Greeting"));
WScript.Echo("never set: [" + again.GetAppSetting("Colour") + "]");
WScript.Echo("END");
