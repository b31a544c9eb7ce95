/*
 * Implements the log interface with empty bodies and fixed answers; no state is kept, so calls may
 * come in any order.
 */
#include "log/LogNull.h"

void LogNull::GetLastErrorXml(StringBuffer&) {}
void LogNull::GetLastErrorHtml(StringBuffer&) {}
void LogNull::GetLastErrorText(StringBuffer&) {}
bool LogNull::LogError(const char*) { return true; }
bool LogNull::LogInfo(const char*) { return true; }
bool LogNull::LogDebug(const char*) { return true; }
bool LogNull::LogXml(const char*) { return true; }
bool LogNull::ClearLog() { return true; }
// Accepts a null or empty name too, where Logger answers false.
bool LogNull::EnterContext(const char*, bool) { return true; }
bool LogNull::LeaveContext() { return true; }
bool LogNull::LogData(const char*, const char*) { return true; }
bool LogNull::LogDataLong(const char*, int32_t) { return true; }
void LogNull::LogTickCount(const char*) {}
bool LogNull::ClearEntries() { return true; }
bool LogNull::HadError() const { return false; }
