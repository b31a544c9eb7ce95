' Prints the architecture this script host runs as: x86 or AMD64.
WScript.Echo CreateObject("WScript.Shell").Environment("Process")("PROCESSOR_ARCHITECTURE")
