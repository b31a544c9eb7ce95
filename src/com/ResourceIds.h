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

/* BITMAP resources: the pictures the controls draw and their toolbox
   images (16 x 15), which the classes' ToolboxBitmap32 entries name. */
#define IDB_QVDATA_PICTURE 248
#define IDB_QVSTRINGARRAY_PICTURE 250
#define IDB_QUORVELCSP_PICTURE 252
#define IDB_QVDATA_TOOLBOX 101
#define IDB_QVSTRINGARRAY_TOOLBOX 102
#define IDB_QUORVELCSP_TOOLBOX 103
#define IDB_APPSETTINGS_TOOLBOX 113
#define IDB_QVDATAARRAY_TOOLBOX 119

#endif
