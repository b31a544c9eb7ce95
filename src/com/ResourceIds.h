/* Resource numbers, shared by QuorvelUtil.rc and the class table (plain C
   preprocessor definitions, since windres reads this file too). */
#ifndef QUORVELUTIL_RESOURCE_IDS_H
#define QUORVELUTIL_RESOURCE_IDS_H

/* String table: the project name. */
#define IDS_PROJECT_NAME 100

/* REGISTRY resources: one registrar script per class. */
#define IDR_QVSTRINGARRAY 104
#define IDR_QVDATA 108
#define IDR_QUORVELCSP 110
#define IDR_APPSETTINGS 115
#define IDR_MBREQUEST 118
#define IDR_QVDATAARRAY 120

#endif
