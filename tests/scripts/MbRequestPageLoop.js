// MbRequest on page doubles in a loop, as a JScript page does: JScript
// frees objects when its collector runs, in no set order, so a page may go
// before the MbRequest that still holds its Request. The double used to
// free the Request with the page, and loops crashed at random iterations.
function collect() {
  try { CollectGarbage(); } catch (err) { }
}
var read = 0;
for (var i = 0; i < 300; i++) {
  var page = new ActiveXObject("QuorvelTest.AspPage");
  page.Body = "n=" + i + "&m=x";
  var req = new ActiveXObject("QuorvelUtil.MbRequest");
  req.OnStartPage(page);
  page = null;
  if (i % 3 == 0) collect();
  req.BinaryRead();
  if (req.GetNumParams() == 2 && req.GetNameByIndex(0) == "n" && req.GetNameByIndex(1) == "m") read++;
  if (i % 2 == 0) req.OnEndPage();
  req = null;
  if (i % 7 == 0) collect();
}
collect();
WScript.Echo("pages read: " + read + " of 300");
WScript.Echo("END");
